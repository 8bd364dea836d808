// The chart's centre on the results screen: which name it shows for the focus, the whole path in
// its title, and the short lines under the size.
import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { flush } from "../../test/flush";
import { chartProps, fakeBackend, mount, useResultsSuite } from "./resultsFixture";

vi.mock("../sunburst/Sunburst", () => import("./resultsChartStub"));
useResultsSuite();

const label = () => screen.getAllByTestId("center-label").at(-1)!;
const nameBox = () => label().querySelector<HTMLElement>("[data-testid=center-name]")!;
/** The label's lines under the name, each as its own text. */
const lines = () => [...label().children].map((el) => el.textContent);

describe("chart centre", () => {
  it("shows the focus folder's own name with its whole path as the title, at every depth", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    expect(nameBox().textContent).toBe("C:\\");
    expect(nameBox().title).toBe("C:\\");

    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Users" }));
    await flush();
    fireEvent.click(screen.getByRole("button", { name: "Inzoomen op Veltrin" }));
    await flush();
    expect(nameBox().textContent).toBe("Veltrin");
    expect(nameBox().title).toBe("C:\\Users\\Veltrin");

    // A hovered node shows its name without a path it does not know.
    act(() => chartProps().onHover({ id: 111, key: "n111", name: "film.mkv", size: 500, files: 1, isDir: false } as never));
    await flush();
    expect(nameBox().textContent).toBe("film.mkv");
    expect(nameBox().hasAttribute("title")).toBe(false);
  });

  it("puts the file count and the measure on short lines of their own", async () => {
    const { backend } = fakeBackend();
    mount(backend);
    await flush();
    expect(lines()).toEqual(["C:\\", "1.000 B", "4 bestanden", "op schijf"]);
  });
});
