import { useT } from "../utils/i18n";

/** The maker's line: "A product by Brakton • © year", in the page's language. */
export const MAKER_URL = "https://brakton.com/";
const MAKER = "{maker}";

export function BrandLink() {
  const { t } = useT();
  const year = new Date().getFullYear();
  // The maker's name is a link inside the sentence: the text around it comes from the table.
  const line = t("madeBy");
  const at = line.indexOf(MAKER);
  const before = at < 0 ? line + " " : line.slice(0, at);
  const after = at < 0 ? "" : line.slice(at + MAKER.length);
  return (
    <span>
      {before}
      <a
        href={MAKER_URL}
        target="_blank"
        rel="noopener noreferrer"
        className="font-semibold underline-offset-2 hover:underline"
      >
        Brakton
      </a>
      {after} • © {year}
    </span>
  );
}
