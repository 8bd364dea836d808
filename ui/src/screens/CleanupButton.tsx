// The basket button of the top bar, with a badge that pops on every change of the count.
import { AnimatePresence, motion, useAnimate } from "motion/react";
import { useEffect, useRef } from "react";
import { BasketIcon } from "../components/basketIcons";
import { useT } from "../utils/i18n";
import { snappy } from "../utils/motion";
import { iconBtn } from "../utils/styles";

export interface CleanupButtonProps {
  count: number;
  onClick: () => void;
}

function Badge({ count }: { count: number }) {
  const [scope, animate] = useAnimate<HTMLSpanElement>();
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    void animate(scope.current, { scale: [1.25, 1] }, snappy);
  }, [count, animate, scope]);
  return (
    <motion.span
      ref={scope}
      data-testid="cleanup-badge"
      aria-hidden="true"
      className="absolute -top-1 -right-1 flex h-5 min-w-5 items-center justify-center rounded-full bg-[#c70036] px-1 text-xs font-bold text-white"
      initial={{ scale: 1.25 }}
      animate={{ scale: 1 }}
      exit={{ scale: 0 }}
      transition={snappy}
    >
      {count}
    </motion.span>
  );
}

export function CleanupButton({ count, onClick }: CleanupButtonProps) {
  const { tf } = useT();
  const label = tf("cleanupOpen", { n: count });
  return (
    <button type="button" className={iconBtn} aria-label={label} title={label} onClick={onClick}>
      <BasketIcon size={20} />
      <AnimatePresence>{count > 0 && <Badge key="badge" count={count} />}</AnimatePresence>
    </button>
  );
}
