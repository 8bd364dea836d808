// Putting the last move back after its toast has gone: from the drawer and from the menu, with what
// it will put back, for as long as the backend keeps the move.
import { fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createDemoBackend } from "../backend/demo";
import type { Backend } from "../backend/types";
import { Screen } from "../Screen";
import { flushTimers } from "../../test/flush";
import type { Language } from "../utils/texts";
import { LanguageProvider } from "../utils/i18n";
import { visibleName } from "../utils/visibleName";
import { LastMoveOffer } from "./LastMoveOffer";
import { LastMoveContext } from "./useLastMove";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));

// The whole shell over the demo drive: a few seconds on an idle machine, many times that on a
// shared one under full load.
const WHOLE_SCREEN_TIMEOUT = 90_000;

function start(backend: Backend, language: Language) {
  const settings = {
    language,
    setLanguage: () => {},
    mode: "light",
    setMode: () => {},
    background: "pastel_clean",
    setBackground: () => {},
    measure: "disk",
    setMeasure: () => {},
  } as const;
  render(
    <LanguageProvider language={language} platform={backend.platform}>
      <Screen backend={backend} settings={settings} />
    </LanguageProvider>,
  );
}

const TEXTS = {
  nl: {
    scan: "Scannen",
    add: "Toevoegen aan opruimlijst",
    open: (n: number) => `Opruimlijst openen (${n})`,
    drawer: "Opruimlijst",
    toBin: /Naar prullenbak|Zeker weten/,
    offer: "Laatste verplaatsing terugzetten",
    what: "2 items, 22,4 GB, waaronder pagefile.sys",
    putBack: "Terugzetten",
    done: "2 items teruggezet",
    menu: "Menu openen",
    rescan: "Opnieuw scannen",
  },
  en: {
    scan: "Scan",
    add: "Add to cleanup list",
    open: (n: number) => `Open cleanup list (${n})`,
    drawer: "Cleanup list",
    toBin: /Move to Recycle Bin|Are you sure/,
    offer: "Put back the last move",
    what: "2 items, 22.4 GB, among them pagefile.sys",
    putBack: "Put back",
    done: "2 items restored",
    menu: "Open menu",
    rescan: "Scan again",
  },
} as const;

// A screen that is leaving stays in the document until its fade ends: the newest one is the last.
// Role queries here skip the visibility check, which over a whole screen costs most of a second each.
const button = (name: string | RegExp) => screen.getAllByRole("button", { name, hidden: true }).at(-1)!;
const rows = () => {
  const lists = screen.getAllByRole("region", { name: /^(Resultaat|Result)$/, hidden: true });
  return within(lists.at(-1)!.parentElement!).queryAllByTestId("item-row");
};
const row = (name: string) => rows().find((r) => r.querySelector(".truncate")?.textContent === name);
const toast = () => document.querySelector('[role="status"][aria-live="polite"].fixed');

describe("the offer's words", () => {
  it.each([
    ["nl", { items: 3, bytes: 1.5 * 1024 ** 3, names: ["foto's", "b"], at: 1 }, "3 items, 1,5 GB, waaronder foto's"],
    ["en", { items: 3, bytes: 1.5 * 1024 ** 3, names: ["photos", "b"], at: 1 }, "3 items, 1.5 GB, among them photos"],
    // A hidden character in a name is shown as a mark, not passed through.
    ["en", { items: 1, bytes: 512, names: ["a\u202Eb"], at: 1 }, `1 item, 512 B: ${visibleName("a\u202Eb")}`],
  ] as const)("in %s for %o", (language, move, what) => {
    const putBack = vi.fn();
    render(
      <LanguageProvider language={language}>
        <LastMoveContext.Provider value={{ move: { ...move, names: [...move.names] }, putBack, busy: false }}>
          <LastMoveOffer />
        </LastMoveContext.Provider>
      </LanguageProvider>,
    );
    const offer = screen.getByRole("region", { name: TEXTS[language].offer });
    expect(offer).toHaveTextContent(what);
    expect(offer.textContent).not.toContain("\u202E");
    fireEvent.click(within(offer).getByRole("button", { name: `${TEXTS[language].offer}: ${what}` }));
    expect(putBack).toHaveBeenCalledOnce();
  });

  it("is nothing without a move, or outside a screen that tracks one", () => {
    render(
      <LanguageProvider language="en">
        <LastMoveOffer />
        <LastMoveContext.Provider value={{ move: null, putBack: () => {}, busy: false }}>
          <LastMoveOffer />
        </LastMoveContext.Provider>
      </LanguageProvider>,
    );
    expect(screen.queryByTestId("last-move")).toBeNull();
  });
});

describe("the last move after its toast", () => {
  beforeAll(() => {
    MotionGlobalConfig.skipAnimations = true;
  });
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("is offered in the drawer and the menu until it is put back or a scan ends it", async () => {
    const language = "nl";
    const x = TEXTS[language];
    const backend = createDemoBackend();
    start(backend, language);
    await flushTimers(1000);
    fireEvent.click(screen.getByRole("button", { name: x.scan }));
    await flushTimers(3500);
    for (const name of ["pagefile.sys", "hiberfil.sys"]) fireEvent.click(within(row(name)!).getByRole("button", { name: x.add, hidden: true }));
    await flushTimers(0);
    fireEvent.click(button(x.open(2)));
    // A drawer that is closing stays in the document until its slide ends.
    const drawer = () => within(screen.getAllByRole("complementary", { name: x.drawer, hidden: true }).at(-1)!);
    expect(drawer().queryByTestId("last-move")).toBeNull();
    fireEvent.click(drawer().getByRole("button", { name: x.toBin, hidden: true }));
    fireEvent.click(drawer().getByRole("button", { name: x.toBin, hidden: true }));
    await flushTimers(0);
    // The toast's undo is gone after its 8 s; the move is not.
    await flushTimers(9000);
    expect(toast()).toBeEmptyDOMElement();
    expect(row("pagefile.sys")).toBeUndefined();

    fireEvent.click(button(x.open(0)));
    const offer = drawer().getByRole("region", { name: x.offer, hidden: true });
    expect(offer).toHaveTextContent(x.what);
    fireEvent.click(button(x.menu));
    await flushTimers(0);
    const inMenu = within(screen.getByRole("dialog", { hidden: true })).getByRole("button", { name: `${x.offer}: ${x.what}`, hidden: true });

    fireEvent.click(inMenu);
    await flushTimers(0);
    expect(toast()).toHaveTextContent(x.done);
    expect(screen.queryByTestId("last-move")).toBeNull();
    await flushTimers(500);
    expect(row("pagefile.sys")).toBeDefined();
    expect(row("hiberfil.sys")).toBeDefined();

    // A new scan ends the record of a move.
    fireEvent.click(within(row("hiberfil.sys")!).getByRole("button", { name: x.add, hidden: true }));
    fireEvent.click(button(x.open(1)));
    fireEvent.click(drawer().getByRole("button", { name: x.toBin, hidden: true }));
    fireEvent.click(drawer().getByRole("button", { name: x.toBin, hidden: true }));
    await flushTimers(9000);
    fireEvent.click(button(x.open(0)));
    expect(drawer().getByRole("region", { name: x.offer, hidden: true })).toHaveTextContent(/^.*1 item, 6[.,]4 GB: hiberfil\.sys/);
    fireEvent.click(button(x.rescan));
    await flushTimers(3500);
    fireEvent.click(button(x.open(0)));
    expect(drawer().queryByTestId("last-move")).toBeNull();
  }, WHOLE_SCREEN_TIMEOUT);
});
