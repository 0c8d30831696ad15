// Small pieces the game pages draw with: cards, tiles, bars, badges and pictures from the art
// lookup with their broken-picture fallback.

import { useState, type ReactNode } from "react";
import { artUrl } from "../lib/art";
import "./pages.css";

export function Page({ id, title, subtitle, extra, children }: { id: string; title: string; subtitle?: string; extra?: ReactNode; children?: ReactNode }) {
  return (
    <section className="page game-page" data-page={id}>
      <header className="page-head">
        <div>
          <h2>{title}</h2>
          {subtitle && <p className="page-subtitle">{subtitle}</p>}
        </div>
        {extra && <div className="page-head-extra">{extra}</div>}
      </header>
      {children}
    </section>
  );
}

export function Card({ title, badge, children, className, testId }: { title?: ReactNode; badge?: ReactNode; children?: ReactNode; className?: string; testId?: string }) {
  return (
    <div className={`panel card ${className ?? ""}`} data-card={testId}>
      {(title || badge) && (
        <div className="card-head">
          {title && <h3>{title}</h3>}
          {badge}
        </div>
      )}
      {children}
    </div>
  );
}

export const Badge = ({ children, tone }: { children: ReactNode; tone?: string }) => (
  <span className={`badge ${tone ? `tone-${tone}` : ""}`}>{children}</span>
);

export function Tile({ label, value, hint, colour }: { label: string; value: ReactNode; hint?: ReactNode; colour?: string }) {
  return (
    <div className="tile">
      <span className="tile-label">{label}</span>
      <span className="tile-value" style={colour ? { color: colour } : undefined}>
        {value}
      </span>
      {hint !== undefined && hint !== "" && <span className="tile-hint">{hint}</span>}
    </div>
  );
}

export function Bar({ percent, colour, title }: { percent: number; colour?: string; title?: string }) {
  const width = Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));
  return (
    <div className="bar" title={title} data-percent={Math.round(width * 100) / 100}>
      <div className="bar-fill" style={{ width: `${width}%`, background: colour }} />
    </div>
  );
}

/** A game picture by its game path; a broken one shows `fallback` instead. */
export function Art({ path, fallback = "", size = 40, title, className }: { path: string; fallback?: string; size?: number; title?: string; className?: string }) {
  const [broken, setBroken] = useState(false);
  const url = path === "" ? "" : artUrl(path);
  if (url === "" || broken) {
    return (
      <span className={`art-fallback ${className ?? ""}`} style={{ width: size, height: size }} title={title}>
        {fallback}
      </span>
    );
  }
  return <img className={className} src={url} width={size} height={size} alt={title ?? ""} title={title} onError={() => setBroken(true)} />;
}

export const Empty = ({ children }: { children: ReactNode }) => <p className="empty">{children}</p>;
