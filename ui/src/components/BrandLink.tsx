/** The maker's line: "A product by Brakton • © year". */
export const MAKER_URL = "https://brakton.com/";

export function BrandLink() {
  const year = new Date().getFullYear();
  return (
    <span>
      A product by{" "}
      <a
        href={MAKER_URL}
        target="_blank"
        rel="noopener noreferrer"
        className="font-semibold underline-offset-2 hover:underline"
      >
        Brakton
      </a>{" "}
      • © {year}
    </span>
  );
}
