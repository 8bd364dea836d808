import { useT } from "../utils/i18n";

export function Brand() {
  const { t } = useT();
  return (
    <div className="flex items-center gap-2.5 whitespace-nowrap text-base font-bold">
      <img src="./icon.svg" alt="" width={32} height={32} className="size-8 rounded-xl" draggable={false} />
      <span>{t("appHeading")}</span>
    </div>
  );
}
