// The building pages' shared cards: a resource with its pit, a building with its upgrade state,
// and a titled section of them.

import type { ReactNode } from "react";
import { compactNumber, goldAmount } from "../lib/text/format";
import { pitState, upgradeProgress } from "../lib/game/buildings";
import { spanText } from "../lib/game/common";
import { useT } from "./hooks";
import { Badge, Bar, Card } from "./parts";
import { Glyph, symbol } from "./Glyph";
import { formatNumber } from "../lib/text/i18n";

export interface ResourceCardProps {
  icon: string;
  label: string;
  stored?: number;
  storedLimit?: number;
  collectable: number;
  pitLimit: number;
  perHour: number;
  onCollect?: () => void;
  accent: string;
  format?: (n: number) => string;
}

export function ResourceCard({ icon, label, stored, storedLimit, collectable, pitLimit, perHour, onCollect, accent, format = compactNumber }: ResourceCardProps) {
  const t = useT();
  const pit = pitState(collectable, pitLimit, perHour);
  return (
    <Card title={<>{symbol(icon)} {t(label)}</>} testId={`resource-${label}`} badge={perHour > 0 ? <span>+{format(perHour)}/h</span> : undefined}>
      <span style={{ color: pit.full ? "#FFD60A" : accent, fontWeight: 600 }}>
        {format(collectable)}
        {pitLimit > 0 && ` / ${format(pitLimit)}`}
      </span>
      {pitLimit > 0 && <Bar percent={Math.min(100, (collectable / pitLimit) * 100)} colour={accent} />}
      {pit.full ? <p style={{ color: "#FFD60A" }}>{t("Pit is full: everything produced from now on is lost")}</p> : pit.fullIn !== "" && <p>{t("Full in")} {pit.fullIn}</p>}
      {stored !== undefined && (
        <div>
          {t("Stored")} {format(stored)}
          {storedLimit !== undefined && ` / ${format(storedLimit)}`}
          {storedLimit !== undefined && storedLimit > 0 && <Bar percent={(stored / storedLimit) * 100} colour={stored >= storedLimit ? "#FFD60A" : accent} />}
        </div>
      )}
      {onCollect && (
        <button type="button" disabled={!(collectable > 0)} onClick={onCollect}>
          {t("Collect")}
        </button>
      )}
    </Card>
  );
}

export interface BuildingCost {
  wood?: number;
  stone?: number;
  souls?: number;
  silver?: number;
  time?: number;
}

export interface BuildingCardProps {
  id: string;
  label: string;
  icon: string;
  level: number;
  maxLevel?: number;
  cost: BuildingCost;
  upgrading: boolean;
  beginMs: number | null;
  finishMs: number | null;
  blocked: string;
  product?: { icon: string; perHour: number; format?: (n: number) => string };
  nowMs: number;
}

export function BuildingCard({ id, label, icon, level, maxLevel, cost, upgrading, beginMs, finishMs, blocked, product, nowMs }: BuildingCardProps) {
  const t = useT();
  const built = level > 0;
  const maxed = maxLevel !== undefined && maxLevel > 0 && level >= maxLevel;
  const progress = upgrading ? upgradeProgress(beginMs, finishMs, cost.time ?? 0, nowMs) : null;
  return (
    <div className="panel card" data-building={id} style={built ? undefined : { opacity: 0.55 }}>
      <div className="card-head">
        <h3>
          {symbol(icon)} {t(label)}
        </h3>
        <Badge>{maxed ? t("Max") : `Lv ${formatNumber(level)}`}</Badge>
      </div>
      {!built && !upgrading && <span className="tile-hint">{t("Not built")}</span>}
      {product && product.perHour > 0 && (
        <span>
          {symbol(product.icon)} +{(product.format ?? compactNumber)(product.perHour)}/h
        </span>
      )}
      {progress ? (
        <>
          <Bar percent={progress.percent} colour="#0A84FF" />
          <span>{progress.remaining > 0 ? `${t("Ready in")} ${spanText(progress.remaining)}` : t("Finishing…")}</span>
        </>
      ) : blocked !== "" ? (
        <span className="tile-hint" data-blocked="">
          {t(blocked)}
        </span>
      ) : (
        !maxed && (
          <div className="row">
            {(cost.wood ?? 0) > 0 && <span className="badge"><Glyph name="wood" /> {compactNumber(cost.wood ?? 0)}</span>}
            {(cost.stone ?? 0) > 0 && <span className="badge"><Glyph name="stone" /> {compactNumber(cost.stone ?? 0)}</span>}
            {(cost.souls ?? 0) > 0 && <span className="badge"><Glyph name="soul" /> {compactNumber(cost.souls ?? 0)}</span>}
            {(cost.silver ?? 0) > 0 && <span className="badge"><Glyph name="coins" /> {goldAmount(cost.silver ?? 0)}</span>}
            {(cost.time ?? 0) > 0 && <span className="badge"><Glyph name="timer" /> {spanText(cost.time ?? 0)}</span>}
          </div>
        )
      )}
    </div>
  );
}

export function YardSection({ title, children }: { title: string; children: ReactNode }) {
  const t = useT();
  return (
    <Card title={t(title)}>
      <div className="tiles" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(220px, 1fr))" }}>
        {children}
      </div>
    </Card>
  );
}

/** Units by name: count and level (1 when the view has none). */
export function UnitsCard({ units, icon }: { units: Readonly<Record<string, { count?: number; level?: number } | undefined>> | null; icon: (name: string) => ReactNode }) {
  const t = useT();
  return (
    <Card title={t("Units")}>
      {Object.entries(units ?? {}).map(([name, unit]) => {
        const u = unit ?? {};
        return (
          <div key={name} className="row">
            {icon(name)}
            <strong>{t(name)}</strong>
            <span>
              {t("Count")}: {formatNumber(u.count)} · {t("Level")} {formatNumber((u.level ?? 0) || 1)}
            </span>
          </div>
        );
      })}
    </Card>
  );
}
