// The drive card's line about what the trash holds on that drive; nothing while it is unknown or empty.
import { Trash2 } from "lucide-react";
import type { TrashUsage } from "../backend/types";
import { formatBytes } from "../utils/format";
import { useT } from "../utils/i18n";
import { muted } from "../utils/styles";

export function DriveTrashLine({ usage }: { usage?: TrashUsage }) {
  const { tf, language, units } = useT();
  if (!usage || usage.bytes <= 0) return null;
  const n = formatBytes(usage.bytes, language, units);
  return (
    <span data-testid="drive-trash" className={`-mt-2 flex items-center justify-center gap-1 text-center text-xs ${muted}`}>
      <Trash2 size={12} aria-hidden="true" />
      {tf(usage.complete ? "driveTrash" : "driveTrashAtLeast", { n })}
    </span>
  );
}
