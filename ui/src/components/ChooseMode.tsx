// Where the bots run, asked on a phone: the first screen there, and again in Settings.

import { isAndroid } from "../lib/transport/commands";
import { useTransportMode } from "../lib/state/transportMode";
import { useT } from "./SettingsControls";

export function ChooseMode() {
  const t = useT();
  const set = useTransportMode((s) => s.setMobileMode);
  return (
    <div className="connect-screen" data-screen="choose-mode">
      <h2>{t("How should this app run?")}</h2>
      <p>{t("You can change this later in Settings.")}</p>
      <button type="button" onClick={() => void set("local")}>
        <strong>{t("Run the bot on this phone")}</strong>
        <span>{t("Your accounts run right here, just like on a PC.")}</span>
        <span>{t(isAndroid() ? "Keeps running in the background, with a notification." : "Runs while the app is open. iPhone pauses it in the background.")}</span>
      </button>
      <button type="button" onClick={() => void set("link")}>
        <strong>{t("Control Tovik SF on my PC")}</strong>
        <span>{t("Your PC runs the bot. This phone shows it and tells it what to do.")}</span>
      </button>
      <button type="button" className="link" onClick={() => void set("remote")}>
        {t("Own server / panel")} <span>{t("Connect to a server you run yourself.")}</span>
      </button>
    </div>
  );
}
