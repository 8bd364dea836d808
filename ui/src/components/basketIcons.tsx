// The cleanup basket's three icons, one meaning each: putting an item on the list, the list
// itself (the top bar's button, the drawer), and the mark of an item that is on it. None of them
// is a bin, so that nothing reads as already deleted.
import { ListChecks, ListPlus, ShoppingBasket, type LucideProps } from "lucide-react";

/** Puts an item on the cleanup list. */
export function AddToBasketIcon(props: LucideProps) {
  return <ListPlus aria-hidden="true" {...props} />;
}

/** The cleanup list itself: opens it, heads it. */
export function BasketIcon(props: LucideProps) {
  return <ShoppingBasket aria-hidden="true" {...props} />;
}

/** An item that is on the cleanup list. */
export function InBasketIcon(props: LucideProps) {
  return <ListChecks aria-hidden="true" {...props} />;
}

/** The look of a basket button whose item is on the list: the accent colour, never the red of
 *  the move to the bin. */
export const inBasketTone = "bg-[#e0e7ff] text-[#432dd7] hover:bg-[#c7d2fe] dark:bg-[#312c85] dark:text-[#c7d2fe] dark:hover:bg-[#372aac]";

/** A basket button's icon: add, or the mark of an item already on the list. */
export function BasketToggleIcon({ inBasket, ...props }: LucideProps & { inBasket: boolean }) {
  return inBasket ? <InBasketIcon {...props} /> : <AddToBasketIcon {...props} />;
}
