import { lazy, Suspense, useState } from "react";
import { useT } from "../../components/hooks";
import { Page } from "../../components/parts";

const TABS = [
  { id: "summary", label: "Summary", hint: "What the bot achieved, over a period you choose", page: lazy(() => import("./ProgressReportPage")) },
  { id: "over-time", label: "Over time", hint: "Level, experience, silver and honour as they moved", page: lazy(() => import("./AnalyticsPage")) },
  { id: "battles", label: "Battles", hint: "Every fight, one row each", page: lazy(() => import("./BattleHistoryPage")) },
] as const;

export default function ProgressPage() {
  const t = useT();
  const [tab, setTab] = useState<(typeof TABS)[number]["id"]>("summary");
  const chosen = TABS.find((x) => x.id === tab)!;
  const Tab = chosen.page;
  return (
    <Page id="progress" title={t("Progress")}>
      <div className="row" role="tablist">
        {TABS.map((x) => (
          <button key={x.id} type="button" role="tab" data-tab={x.id} aria-selected={x.id === tab} onClick={() => setTab(x.id)}>
            {t(x.label)}
          </button>
        ))}
        <span className="tile-hint">{t(chosen.hint)}</span>
      </div>
      <Suspense fallback={<p>{t("Loading…")}</p>}>
        <Tab />
      </Suspense>
    </Page>
  );
}
