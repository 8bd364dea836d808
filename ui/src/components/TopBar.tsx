import type { ReactNode } from "react";
import { Menu } from "lucide-react";
import { Brand } from "./Brand";
import { useT } from "../utils/i18n";
import { iconBtn } from "../utils/styles";

export interface TopBarProps {
  left?: ReactNode;
  right?: ReactNode;
  onMenu: () => void;
}

/** The header row every screen places at its top: brand or custom content, actions, menu. */
export function TopBar({ left, right, onMenu }: TopBarProps) {
  const { t } = useT();
  return (
    <header className="flex w-full items-center gap-3 px-4 py-3 sm:px-6">
      <div className="flex min-w-0 flex-1 items-center gap-3">{left ?? <Brand />}</div>
      <div className="flex shrink-0 items-center gap-2">
        {right}
        <button type="button" className={iconBtn} aria-label={t("menuOpen")} aria-haspopup="dialog" onClick={onMenu}>
          <Menu size={22} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
