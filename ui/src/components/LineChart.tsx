// A line over time: the line drawn through at most 801 thinned points, every point a dot.

import { compactCount } from "../lib/text/format";
import { formatDateTime } from "../lib/text/i18n";
import { thinPoints, type Point } from "../lib/game/progress";
import { useT } from "./hooks";

const W = 500;
const H = 180;
const M = { top: 10, right: 10, bottom: 25, left: 55 };

function scale(points: readonly Point[]) {
  const ts = points.map((p) => p.t);
  const vs = points.map((p) => p.v);
  const t0 = Math.min(...ts);
  const t1 = Math.max(...ts);
  const v0 = Math.min(...vs);
  const v1 = Math.max(...vs);
  const tSpan = t1 - t0 || 1;
  const vSpan = v1 - v0 || 1;
  return {
    x: (t: number) => M.left + ((t - t0) / tSpan) * (W - M.left - M.right),
    y: (v: number) => H - M.bottom - ((v - v0) / vSpan) * (H - M.top - M.bottom),
    t0,
    t1,
    v0,
    v1,
  };
}

export function LineChart({ title, points, colour }: { title: string; points: readonly Point[]; colour: string }) {
  const t = useT();
  if (points.length < 2) {
    return (
      <div className="panel card">
        <h3>{t(title)}</h3>
        <p className="empty">{t("Not enough data points yet")}</p>
      </div>
    );
  }
  const kept = thinPoints(points);
  const line = scale(kept);
  const dots = scale(points);
  const path = kept.map((p) => `${line.x(p.t).toFixed(1)},${line.y(p.v).toFixed(1)}`).join(" ");
  const id = `fade-${title.replace(/\W/g, "")}`;
  const shortDate = (ms: number) => formatDateTime(ms, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
  return (
    <div className="panel card" data-chart={title} data-line-points={kept.length} data-dots={points.length}>
      <h3>{t(title)}</h3>
      <svg viewBox={`0 0 ${W} ${H}`} width="100%" role="img" aria-label={t(title)}>
        <defs>
          <linearGradient id={id} x1="0" y1="0" x2="0" y2="1">
            <stop offset="0%" stopColor={colour} stopOpacity={0.45} />
            <stop offset="100%" stopColor={colour} stopOpacity={0} />
          </linearGradient>
        </defs>
        <polygon points={`${line.x(kept[0].t)},${H - M.bottom} ${path} ${line.x(kept[kept.length - 1].t)},${H - M.bottom}`} fill={`url(#${id})`} />
        <polyline points={path} fill="none" stroke={colour} strokeWidth={1.5} />
        {/* One path of round dots instead of an element per point: 20,000 circles stall the page. */}
        <path d={points.map((p) => `M${dots.x(p.t).toFixed(1)} ${dots.y(p.v).toFixed(1)}h0`).join("")} stroke={colour} strokeWidth={3} strokeLinecap="round" opacity={0.6} />
        {[line.v0, (line.v0 + line.v1) / 2, line.v1].map((v, i) => (
          <text key={`v${i}`} x={M.left - 4} y={line.y(v)} textAnchor="end" fontSize={9} fill="currentColor">
            {compactCount(Math.round(v))}
          </text>
        ))}
        {[line.t0, (line.t0 + line.t1) / 2, line.t1].map((tm, i) => (
          <text key={`t${i}`} x={line.x(tm)} y={H - 8} textAnchor="middle" fontSize={9} fill="currentColor">
            {shortDate(tm)}
          </text>
        ))}
        <text x={12} y={H / 2} fontSize={9} fill="currentColor" transform={`rotate(-90 12 ${H / 2})`} textAnchor="middle">
          {t(title)}
        </text>
      </svg>
    </div>
  );
}
