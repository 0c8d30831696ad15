import { cityGuardNotice, onCityGuardShift } from "../lib/game/overview";
import { fill, formatNumber } from "../lib/text/i18n";
import { serverDataStore, useServerData } from "../lib/state/serverData";
import { toastStore } from "../lib/state/toasts";
import { useT } from "./hooks";

/** The shared town-watch button of the Overview's quick actions and the Tavern page. */
export function CityGuardButton({ now = Date.now() }: { now?: number }) {
  const t = useT();
  const onWatch = useServerData((s) => onCityGuardShift(s.gameState?.tavern as Record<string, unknown> | undefined, now));
  const run = async () => {
    const store = serverDataStore.getState();
    const outcome = await store.requestCityGuard();
    const notice = cityGuardNotice(outcome, Number(store.botConfig.cityguard_hours) || 0);
    if (notice) toastStore.getState().addToast(fill(t(notice.message), { hours: formatNumber(notice.hours ?? 0) }), notice.type);
  };
  return (
    <button type="button" className="city-guard" title={t("Start a town watch shift now, whatever the bot was going to do")} onClick={() => void run()}>
      {onWatch ? t("On Watch") : t("City Guard")}
    </button>
  );
}
