import type { ReactNode } from "react";
import { LEVEL_GATES, levelGate } from "../lib/game/buildings";
import { useGameState, useT } from "./hooks";
import { Bar, Card, Page } from "./parts";
import { Glyph } from "./Glyph";
import { formatNumber } from "../lib/text/i18n";

/** Hides a page behind a card while the character is below the level the game opens it at. */
export function LevelGate({ feature, level, title, children }: { feature?: string; level?: number; title: string; children: ReactNode }) {
  const t = useT();
  const state = useGameState();
  const required = level ?? (feature !== undefined ? (LEVEL_GATES[feature] ?? 0) : 0);
  const characterLevel = state?.character?.level ?? 0;
  const gate = levelGate(required, characterLevel);
  if (gate === null) return <>{children}</>;
  return (
    <Page id={feature ?? "gate"} title={title}>
      <Card className="level-gate" testId="level-gate">
        <span style={{ fontSize: 32 }}><Glyph name="lock" /></span>
        <h3>{title}</h3>
        <p>
          {t("Your character level is not high enough. Come back later when you're level")} {formatNumber(required)}.
        </p>
        <span>
          {t("Level")} {formatNumber(characterLevel)} · {formatNumber(gate.toGo)} {t("to go")}
        </span>
        <Bar percent={gate.percent} />
      </Card>
    </Page>
  );
}
