// Results screen: chart, lists, legend and the cleanup basket of one finished scan.
// Placeholder until the full screen lands; the props are final.

export interface ResultsScreenProps {
  backend: unknown;
  phase: { kind: "results"; path: string; drive?: unknown; done: { rootId: number; size: number; files: number } };
  dark: boolean;
  onRescan: () => void;
  onHome: () => void;
  onMenu: () => void;
  showToast: (text: string, durationMs?: number, action?: { label: string; onClick: () => void }) => void;
}

export function ResultsScreen(props: ResultsScreenProps) {
  return <main data-testid="results-screen">{props.phase.path}</main>;
}

export default ResultsScreen;
