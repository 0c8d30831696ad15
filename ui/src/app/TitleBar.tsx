import { useEffect, useState } from "react";
import { callCommand, type ShellKind } from "../lib/transport/commands";
import { useAppVersion } from "./appVersion";
import { failureToast } from "../lib/state/failureToast";

// The page draws its own title bar (the window has no decorations): the shell drags the window
// from the marked region and runs the buttons' window calls.
export function TitleBar({ shell }: { shell: ShellKind }) {
  const version = useAppVersion();
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    if (shell !== "desktop") return;
    const read = () =>
      void callCommand<boolean>("plugin:window|is_maximized")
        .then((m) => setMaximized(m === true))
        .catch(() => setMaximized(false));
    read();
    window.addEventListener("resize", read);
    return () => window.removeEventListener("resize", read);
  }, [shell]);

  const windowCall = (name: string) => () => void callCommand(`plugin:window|${name}`).catch(failureToast("The window did not do that"));

  return (
    // Two drag regions, each dragging only when pressed itself: the bar, and the block with the
    // name and version (whose texts let presses through to it). A press on a button never drags.
    <div className="title-bar" data-tovik-drag-region="true">
      <div className="title-drag" data-tovik-drag-region="true">
        <span className="title-product">Tovik SF</span>
        <span className="version" data-version={version ?? ""}>
          {version ? `v${version}` : ""}
        </span>
      </div>
      {shell === "desktop" && (
        <div className="title-buttons">
          <button type="button" aria-label="Minimize" onClick={windowCall("minimize")}>
            –
          </button>
          <button type="button" aria-label={maximized ? "Restore" : "Maximize"} onClick={windowCall("toggle_maximize")}>
            {maximized ? "❐" : "□"}
          </button>
          <button type="button" className="title-close" aria-label="Close" onClick={windowCall("close")}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
