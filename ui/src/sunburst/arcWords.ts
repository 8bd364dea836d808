// The words for an arc that holds the keyboard focus: those of its row in the list, so that the
// chart and the list speak of one item alike.
import { formatBytes, formatCount, type UnitSystem } from "../utils/format";
import type { Language, TextValues, TranslationKey } from "../utils/texts";
import { visibleName } from "../utils/visibleName";

export interface WordsNode {
  id: number | null;
  name: string;
  size: number;
  isDir: boolean;
  restCount: number;
}

export function arcWords(
  n: WordsNode,
  language: Language,
  units: UnitSystem,
  tf: (key: TranslationKey, values: TextValues) => string,
): string {
  if (n.id === null) return tf("restCard", { n: formatCount(n.restCount, language), size: formatBytes(n.size, language, units) });
  return n.isDir ? tf("zoomInto", { name: visibleName(n.name) }) : visibleName(n.name);
}
