import { fireEvent, render, screen, within } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createDemoBackend, SCAN_DURATION_MS } from "../backend/demo";
import type { Backend, ScanDone } from "../backend/types";
import type { ResultsPhase } from "../phase";
import type { SunburstProps } from "../sunburst/Sunburst";
import { formatChange, formatDay } from "../utils/changeFormat";
import { LanguageProvider } from "../utils/i18n";
import type { Language } from "../utils/texts";
import { useChangeSince } from "./CompareBar";
import { ResultsScreen } from "./ResultsScreen";
import { exportName } from "./useExport";
import { flush as settle } from "../../test/flush";

vi.mock("../sunburst/Sunburst", async () => {
  const { useImperativeHandle } = await import("react");
  return {
    Sunburst: (props: SunburstProps) => {
      useImperativeHandle(props.ref, () => ({ reset() {}, ingest() {}, focus() {}, hover() {} }));
      return <div role="img" aria-label={props.label}>{props.children}</div>;
    },
  };
});

beforeAll(() => {
  MotionGlobalConfig.skipAnimations = true;
});
beforeEach(() => {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (q: string) =>
      ({ matches: q.includes("reduced-motion"), media: q, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
  );
});
afterEach(() => vi.useRealTimers());

const GB = 1024 ** 3;
// Four rounds: a comparison's answers queue the next question from a task of their own.
const flush = () => settle(4);

/** The demo backend after a finished scan of C:\ (its clock faked only while scanning). */
async function demoScan(): Promise<{ backend: Backend; done: ScanDone }> {
  vi.useFakeTimers();
  const backend = createDemoBackend();
  let done: ScanDone | undefined;
  await backend.startScan("C:\\", { onProgress: () => {}, onDone: (d) => (done = d), onError: () => {} });
  await vi.advanceTimersByTimeAsync(SCAN_DURATION_MS + 400);
  vi.useRealTimers();
  return { backend, done: done! };
}

function mount(backend: Backend, done: ScanDone, language: Language = "nl") {
  const showToast = vi.fn();
  const phase: ResultsPhase = { kind: "results", path: done.path, done, screen: 1 };
  render(
    <LanguageProvider language={language} platform={backend.platform}>
      <ResultsScreen backend={backend} phase={phase} dark={false} onRescan={vi.fn()} onHome={vi.fn()} onMenu={vi.fn()} showToast={showToast} />
    </LanguageProvider>,
  );
  return showToast;
}

const row = (name: string) => screen.getAllByTestId("item-row").find((r) => r.querySelector(".truncate")?.textContent === name)!;
// A role query checks that each element of the role is visible, through jsdom's computed styles of
// the element and every ancestor, which over the whole results screen costs about 0.4 s a query on
// an idle core: the queries below look inside the one row or list they are about.
const zoomInto = (name: string) => within(row(name)).getByRole("button", { name: `Inzoomen op ${name}` });
const crumbs = () =>
  within(screen.getByRole("navigation")).getAllByRole("listitem").map((li) => li.textContent);

describe("change figures", () => {
  it.each([
    [3.2 * GB, "nl", "+3,2 GB"],
    [3.2 * GB, "en", "+3.2 GB"],
    [-640 * 1024 ** 2, "nl", "\u2212640 MB"],
    [-1.5 * GB, "en", "\u22121.5 GB"],
    [512, "en", "+512 B"],
    [0, "nl", "0 B"],
  ] as const)("%d bytes in %s is %s", (delta, language, text) => expect(formatChange(delta, language, "windows")).toBe(text));

  it.each([
    [3.2 * GB, "nl", "+3,2 GB sinds 12 dec"],
    [3.2 * GB, "en", "+3.2 GB since 12 Dec"],
    [-2 * GB, "en", "\u22122.0 GB since 12 Dec"],
    [0, "nl", "geen verandering sinds 12 dec"],
    [0, "en", "no change since 12 Dec"],
  ] as const)("a root change of %d in %s reads %s", (delta, language, text) => {
    const time = new Date(new Date().getFullYear(), 11, 12, 14, 3).getTime() / 1000;
    let shown = "";
    function Probe() {
      shown = useChangeSince()(delta, time);
      return null;
    }
    render(
      <LanguageProvider language={language}>
        <Probe />
      </LanguageProvider>,
    );
    expect(shown).toBe(text);
  });

  it("names the year of a scan from another year, and only the time of one from today", () => {
    const now = new Date(2026, 0, 5, 18, 30).getTime();
    expect(formatDay(new Date(2025, 11, 12).getTime() / 1000, "en", now)).toBe("12 Dec 2025");
    expect(formatDay(new Date(2026, 0, 5, 14, 5).getTime() / 1000, "en", now)).toBe("14:05");
    expect(formatDay(new Date(2026, 0, 5, 9, 7).getTime() / 1000, "nl", now)).toBe("09:07");
    expect(formatDay(new Date(2026, 0, 4, 14, 5).getTime() / 1000, "nl", now)).toBe("4 jan");
  });

  it.each([
    ["C:\\", "C-2026-03-04.json"],
    ["/", "root-2026-03-04.json"],
    ["/home/v/Muziek/", "Muziek-2026-03-04.json"],
    ["/srv/a:b*c", "a-b-c-2026-03-04.json"],
  ])("exports %s as %s", (path, name) => expect(exportName(path, new Date(2026, 2, 4))).toBe(name));
});

describe("growth on the results screen", () => {
  it("shows the root's change, each folder row's change and marks new folders", async () => {
    const { backend, done } = await demoScan();
    mount(backend, done);
    await flush();
    const comparison = (await backend.listSnapshots())[0];
    const since = formatDay(comparison.time, "nl");
    expect(screen.getByTestId("root-change").textContent).toBe(`${formatChange(done.size - comparison.size, "nl", "windows")} sinds ${since}`);
    expect(screen.getByTestId("root-change").textContent).toMatch(/^\+/);
    expect(screen.getByTestId("center-change").textContent).toBe(formatChange(done.size - comparison.size, "nl", "windows"));
    expect(screen.getByTestId("center-change")).toHaveAttribute("title", screen.getByTestId("root-change").textContent);
    // Users grew; Windows shrank by its SoftwareDistribution folder; ProgramData is unchanged.
    expect(within(row("Users")).getByTestId("row-change").textContent).toMatch(/^\+/);
    expect(within(row("Windows")).getByTestId("row-change").textContent).toBe("\u22123,1 GB");
    expect(within(row("ProgramData")).queryByTestId("row-change")).toBeNull();
    // Files carry no change.
    expect(within(row("pagefile.sys")).queryByTestId("row-change")).toBeNull();

    fireEvent.click(zoomInto("Users"));
    await flush();
    fireEvent.click(zoomInto("Veltrin"));
    await flush();
    fireEvent.click(zoomInto("AppData"));
    await flush();
    fireEvent.click(zoomInto("Local"));
    await flush();
    expect(within(row("Docker")).getByText("over 1 MB gegroeid")).toBeInTheDocument();
    expect(within(row("Temp")).getByTestId("row-change").textContent).toBe("+2,4 GB");
  });

  it("marks no folder the compared scan left out for being small, nor one without any bytes", async () => {
    const { backend, done } = await demoScan();
    mount(backend, done);
    await flush();
    fireEvent.click(zoomInto("Users"));
    await flush();
    fireEvent.click(zoomInto("Veltrin"));
    await flush();
    expect(within(row("Videos")).getByTestId("row-change").textContent).toBe("+14,6 GB");
    for (const name of ["Notities", "Virtuele schijven"]) {
      expect(row(name).textContent).not.toMatch(/nieuw|gegroeid/);
      expect(within(row(name)).queryByTestId("row-change")).toBeNull();
    }
  });

  it("lists growth in a third tab whose rows focus the folder, or a gone folder's parent", async () => {
    const { backend, done } = await demoScan();
    mount(backend, done, "en");
    await flush();
    const tabs = screen.getAllByRole("tab").map((t) => t.textContent);
    expect(tabs).toEqual(["Contents", "Largest files", "Growth"]);
    fireEvent.click(screen.getByRole("tab", { name: "Growth" }));
    await flush();
    const grew = within(screen.getByRole("region", { name: "Grew" })).getAllByTestId("growth-row");
    expect(grew[0].textContent).toContain("Docker");
    expect(grew[0].textContent).toContain("grew past 1 MB");
    expect(grew[0].textContent).toContain("under 1 MB → 38.0 GB");
    const shrank = () => within(screen.getByRole("region", { name: "Shrank" }));
    const gone = shrank().getByRole("button", { name: /^Oude back-up is gone; show Downloads: \u22128\.7 GB$/ });
    expect(gone.textContent).toContain("gone");

    fireEvent.click(within(screen.getByRole("region", { name: "Grew" })).getByRole("button", { name: /^Show Vakantie 2025 in the contents/ }));
    await flush();
    expect(crumbs().slice(-2)).toEqual(["Videos", "Vakantie 2025"]);
    expect(screen.getByRole("tab", { name: "Contents" })).toHaveAttribute("aria-selected", "true");

    fireEvent.click(screen.getByRole("tab", { name: "Growth" }));
    await flush();
    fireEvent.click(shrank().getByRole("button", { name: /^Oude back-up is gone/ }));
    await flush();
    expect(crumbs().slice(-2)).toEqual(["Veltrin", "Downloads"]);
  });

  it("compares with the scan chosen, and with none drops the tab and every change", async () => {
    const { backend, done } = await demoScan();
    const compare = vi.spyOn(backend, "compareSnapshot");
    mount(backend, done);
    await flush();
    const chooser = screen.getByRole("combobox", { name: "Vergelijken met" });
    const options = within(chooser).getAllByRole("option");
    expect(options.map((o) => o.textContent).at(-1)).toBe("Niet vergelijken");
    expect(options).toHaveLength(3);
    expect(compare).toHaveBeenLastCalledWith(done.scanId, "demo-1");
    const first = screen.getByTestId("root-change").textContent;

    fireEvent.change(chooser, { target: { value: "demo-2" } });
    await flush();
    expect(compare).toHaveBeenLastCalledWith(done.scanId, "demo-2");
    expect(screen.getByTestId("root-change").textContent).not.toBe(first);
    // The second scan predates the Drone folder.
    fireEvent.click(zoomInto("Users"));
    await flush();
    fireEvent.click(zoomInto("Veltrin"));
    await flush();
    fireEvent.click(zoomInto("Videos"));
    await flush();
    expect(within(row("Drone")).getByText("over 1 MB gegroeid")).toBeInTheDocument();

    fireEvent.change(chooser, { target: { value: "" } });
    await flush();
    expect(compare).toHaveBeenLastCalledWith(done.scanId, null);
    expect(screen.queryByTestId("root-change")).toBeNull();
    expect(screen.queryByTestId("row-change")).toBeNull();
    expect(screen.queryByTestId("center-change")).toBeNull();
    expect(screen.getAllByRole("tab")).toHaveLength(2);
  });

  it("shows no chooser, tab or change without earlier scans, and names a failed comparison", async () => {
    const { backend, done } = await demoScan();
    await backend.clearHistory();
    mount(backend, done);
    await flush();
    expect(screen.queryByRole("combobox")).toBeNull();
    expect(screen.getAllByRole("tab")).toHaveLength(2);

    const other = await demoScan();
    vi.spyOn(other.backend, "compareSnapshot").mockRejectedValue(new Error("momentopname onleesbaar"));
    const toast = mount(other.backend, other.done);
    await flush();
    expect(toast).toHaveBeenCalledWith("Vergelijken is niet gelukt: momentopname onleesbaar", 5000);
  });

  it("shows no change against the whole earlier scan while a filter counts only its matches", async () => {
    const { backend, done } = await demoScan();
    mount(backend, done);
    await flush();
    expect(screen.getByTestId("root-change")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Groei" })).toBeTruthy();
    fireEvent.keyDown(window, { key: "f", ctrlKey: true });
    await flush();
    const growth = vi.spyOn(backend, "growth");
    const changes = vi.spyOn(backend, "changes");
    fireEvent.change(screen.getByRole("textbox", { name: "Naam of patroon" }), { target: { value: "*.iso" } });
    await flush();
    expect(screen.getByTestId("filter-band")).toBeTruthy();
    expect(screen.queryByTestId("root-change")).toBeNull();
    expect(screen.queryByTestId("center-change")).toBeNull();
    expect(screen.queryByTestId("row-change")).toBeNull();
    expect(screen.queryByRole("tab", { name: "Groei" })).toBeNull();
    // Nor is anything asked of the earlier scan that would not be shown.
    expect(growth).not.toHaveBeenCalled();
    expect(changes).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("button", { name: "Filter wissen" }));
    await flush();
    expect(screen.getByTestId("root-change")).toBeTruthy();
    expect(growth).toHaveBeenCalled();
    expect(changes).toHaveBeenCalled();
  });
});

describe("a tree opened from a file", () => {
  it.each([
    ["nl", "Geopend uit een bestand: opruimen, ongedaan maken en tonen in Verkenner kunnen hier niet."],
    ["en", "Opened from a file: cleanup, undo and showing items in Explorer are not available here."],
  ] as const)("offers no basket, trash or reveal, and says why (%s)", async (language, note) => {
    vi.useFakeTimers();
    const backend = createDemoBackend();
    const done = await backend.openScan("C:\\scan.json");
    vi.useRealTimers();
    const listed = vi.spyOn(backend, "listSnapshots");
    mount(backend, done, language);
    await flush();
    expect(screen.getByRole("note").textContent).toBe(note);
    expect(screen.queryByRole("button", { name: /opruimlijst|cleanup list/i })).toBeNull();
    expect(screen.queryByRole("button", { name: /Verkenner|Explorer/ })).toBeNull();
    expect(screen.getAllByRole("button", { name: /Pad kopiëren|Copy path/ }).length).toBeGreaterThan(0);
    expect(listed).not.toHaveBeenCalled();
    expect(screen.queryByRole("combobox")).toBeNull();
  });
});

describe("export", () => {
  it("asks for a file name after the root and the day, writes there and tells where, or why not", async () => {
    const { backend, done } = await demoScan();
    const pick = vi.spyOn(backend, "pickFile").mockResolvedValueOnce("C:\\Users\\Veltrin\\C.json");
    const toast = mount(backend, done, "en");
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Export as JSON" }));
    await flush();
    const titled = expect.objectContaining({ texts: expect.objectContaining({ title: "Save the scan as" }) });
    expect(pick).toHaveBeenCalledWith("save", exportName("C:\\"), titled);
    expect(toast).toHaveBeenLastCalledWith(expect.stringMatching(/^Saved to C:\\Users\\Veltrin\\C\.json \(\d+(\.\d)? [KM]B\)$/), 6000);

    pick.mockResolvedValueOnce("C:\\Users\\Veltrin\\C.json");
    fireEvent.click(screen.getByRole("button", { name: "Export as JSON" }));
    await flush();
    expect(toast).toHaveBeenLastCalledWith("Export failed: a file of that name exists already", 6000);
    const exported = vi.spyOn(backend, "exportScan").mockRejectedValueOnce(new Error("schijf vol"));
    pick.mockResolvedValueOnce("C:\\Users\\Veltrin\\D.json");
    fireEvent.click(screen.getByRole("button", { name: "Export as JSON" }));
    await flush();
    expect(toast).toHaveBeenLastCalledWith("Export failed: schijf vol", 6000);

    // A cancelled dialog writes nothing and says nothing.
    exported.mockClear();
    pick.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByRole("button", { name: "Export as JSON" }));
    await flush();
    expect(exported).not.toHaveBeenCalled();
    expect(toast).toHaveBeenCalledTimes(3);
  });
});
