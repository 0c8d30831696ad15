// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

describe("the error boundary", () => {
  it("replaces a page that throws with its message, and Try Again draws it again", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    function Page() {
      if (fail) throw new Error("bad page");
      return <p className="fine">fine</p>;
    }
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    await act(async () =>
      root.render(
        <ErrorBoundary>
          <Page />
        </ErrorBoundary>,
      ),
    );
    expect(host.querySelector("[role=alert]")?.textContent).toContain("Something went wrongbad page");
    fail = false;
    await act(async () => host.querySelector("button")!.click());
    expect(host.querySelector(".fine")?.textContent).toBe("fine");
  });
});
