// The hover card's date line: the item's last change in the short form, none for a rest block.
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { HoverCard, cardOf } from "./HoverCard";

const source = { id: 5, name: "film.mkv", size: 10, files: 1, isDir: false, restCount: 0, parentKey: null, modified: 0 };

describe("hover card date", () => {
  it("shows the date of an item and none for a rest block or an unknown time", () => {
    const when = new Date(2019, 5, 1).getTime() / 1000;
    const { node } = cardOf({ ...source, modified: when }, new Map(), null);
    const { rerender } = render(<HoverCard node={node} focusName="C:" focusSize={10} />);
    expect(screen.getByTestId("card-modified").textContent).toBe("Gewijzigd jun 2019");
    rerender(<HoverCard node={cardOf({ ...source, id: null, modified: when } as never, new Map(), null).node} focusName="C:" focusSize={10} />);
    expect(screen.queryByTestId("card-modified")).toBeNull();
    rerender(<HoverCard node={cardOf(source, new Map(), null).node} focusName="C:" focusSize={10} />);
    expect(screen.queryByTestId("card-modified")).toBeNull();
  });
});
