// The results' line about the drive's used space, for a scan of a drive's root: used against counted,
// opening into the whole account (counted, trash, the rest, unreadable folders, other file systems
// mounted below) whose parts add up to the used space.
import { useEffect, useId, useRef, useState } from "react";
import { ChevronDown } from "lucide-react";
import type { Backend, DriveAccount as Account } from "../backend/types";
import type { ShowToast } from "../hooks/useToast";
import { formatBytes, formatCount } from "../utils/format";
import { useT } from "../utils/i18n";
import { focusRing, muted } from "../utils/styles";
import { VisibleName } from "../components/VisibleName";

/** The account of the scan `scanId`, asked again whenever `version` changes (a move or an undo). */
export function useDriveAccount(backend: Backend, scanId: number, version: number): Account | null {
  const [account, setAccount] = useState<Account | null>(null);
  useEffect(() => {
    if (!backend.driveAccount) return;
    let current = true;
    backend.driveAccount(scanId).then(
      (a) => {
        if (current) setAccount(a);
      },
      () => {
        if (current) setAccount(null);
      },
    );
    return () => {
      current = false;
    };
  }, [backend, scanId, version]);
  return account;
}

function Part({ label, value, note }: { label: string; value: string; note?: string }) {
  return (
    <div className="flex flex-wrap items-baseline justify-between gap-x-4">
      <dt>{label}</dt>
      <dd className="tabular-nums">{value}</dd>
      {note && <dd className={`w-full ${muted}`}>{note}</dd>}
    </div>
  );
}

/** The line and its account on the results screen, with "Open the trash" where the backend can. */
export function DriveAccount({ backend, scanId, version, showToast }: { backend: Backend; scanId: number; version: number; showToast: ShowToast }) {
  const { t } = useT();
  const account = useDriveAccount(backend, scanId, version);
  const openTrash = backend.openTrash
    ? () => void backend.openTrash!().catch(() => showToast(t("openTrashFailed"), 5000))
    : undefined;
  return <DriveAccountLine account={account} onOpenTrash={openTrash} />;
}

export interface DriveAccountLineProps {
  account: Account | null;
  onOpenTrash?: () => void;
}

export function DriveAccountLine({ account, onOpenTrash }: DriveAccountLineProps) {
  const { t, tf, language, units } = useT();
  const [open, setOpen] = useState(false);
  const panelId = useId();
  const button = useRef<HTMLButtonElement>(null);
  if (!account) return null;
  const size = (n: number) => formatBytes(n, language, units);
  const beyond = Math.max(0, account.trash - account.trashCounted);
  const close = () => {
    setOpen(false);
    button.current?.focus();
  };
  return (
    <div
      className="pointer-events-none absolute inset-x-0 top-2 z-20 flex justify-center px-2"
      onKeyDown={(e) => {
        if (e.key === "Escape" && open) {
          e.stopPropagation();
          close();
        }
      }}
    >
      <div className="pointer-events-auto relative max-w-full">
        <button
          ref={button}
          type="button"
          data-testid="drive-account"
          aria-expanded={open}
          aria-controls={panelId}
          onClick={() => setOpen((o) => !o)}
          className={`flex max-w-full cursor-pointer items-center gap-1 rounded-lg px-2 text-xs ${muted} ${focusRing}`}
        >
          <span className="truncate">{tf("accountLine", { used: size(account.used), counted: size(account.counted) })}</span>
          <ChevronDown size={14} aria-hidden="true" className={open ? "rotate-180" : undefined} />
        </button>
        {open && (
          <div
            id={panelId}
            role="region"
            aria-label={t("accountTitle")}
            className={`absolute top-full rounded-3xl bg-[#ffffff] dark:bg-[#0f172b] left-1/2 mt-2 flex w-[min(90vw,380px)] -translate-x-1/2 flex-col gap-2 p-4 text-left text-xs shadow-lg`}
          >
            <p className="text-sm font-semibold">{t("accountTitle")}</p>
            <dl className="flex flex-col gap-1">
              <Part label={t("accountCounted")} value={size(account.counted)} />
              <Part
                label={t(!account.trashComplete ? "accountTrashAtLeast" : account.trashCounted > 0 ? "accountTrashBeyond" : "accountTrash")}
                value={size(beyond)}
                note={
                  account.trashCounted > 0
                    ? tf("accountTrashCounted", { n: size(Math.min(account.trash, account.trashCounted)) })
                    : undefined
                }
              />
              <Part label={t("accountRest")} value={size(account.rest)} note={t("accountRestHint")} />
              <div className="flex items-baseline justify-between gap-x-4 border-t border-black/10 pt-1 dark:border-white/10">
                <dt className="font-semibold">{t("accountUsed")}</dt>
                <dd className="font-semibold tabular-nums">{size(account.used)}</dd>
              </div>
            </dl>
            {account.measure === "apparent" && <p>{t("accountApparent")}</p>}
            {account.clamped && <p>{t("accountClamped")}</p>}
            {account.denied > 0 && (
              <p>
                {tf("accountDenied", { n: formatCount(account.denied, language) })} {t("accountRootHint")}
              </p>
            )}
            {account.mounts.length > 0 && (
              <div className="flex flex-col gap-1">
                <p className={muted}>{t("accountMounts")}</p>
                <ul className="flex flex-col gap-1">
                  {account.mounts.map((m) => (
                    <li key={m.path} className="flex items-baseline justify-between gap-4">
                      <span className="min-w-0 truncate">
                        <VisibleName name={m.path} />
                      </span>
                      <span className="tabular-nums">{size(m.used)}</span>
                    </li>
                  ))}
                </ul>
              </div>
            )}
            {onOpenTrash && account.trash > 0 && (
              <button
                type="button"
                onClick={onOpenTrash}
                className={`self-start cursor-pointer rounded-xl bg-[#0000000d] px-3 py-2 font-semibold dark:bg-[#ffffff1a] ${focusRing}`}
              >
                {t("openTrash")}
              </button>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
