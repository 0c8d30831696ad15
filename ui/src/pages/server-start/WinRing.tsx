import { winRing } from "./serverStart";
import { formatNumber } from "../../lib/text/i18n";

export function WinRing({ fraction, size }: { fraction: number; size: number }) {
  const { percent, colour } = winRing(fraction);
  const r = size / 2 - 4;
  const circumference = 2 * Math.PI * r;
  return (
    <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} data-ring={percent} data-colour={colour}>
      <circle cx={size / 2} cy={size / 2} r={r} stroke="rgba(127,127,127,0.25)" strokeWidth={4} fill="none" />
      <circle cx={size / 2} cy={size / 2} r={r} stroke={colour} strokeWidth={4} fill="none" strokeDasharray={`${(Math.min(100, Math.max(0, fraction * 100)) / 100) * circumference} ${circumference}`} transform={`rotate(-90 ${size / 2} ${size / 2})`} />
      <text x={size / 2} y={size / 2 + 4} textAnchor="middle" fontSize={size / 4} fill="currentColor">
        {formatNumber(percent)}
      </text>
    </svg>
  );
}
