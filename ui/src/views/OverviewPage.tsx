import { translate } from "../lib/i18n";
import { useAppStore } from "../lib/store";

export function OverviewPage() {
  const language = useAppStore((s) => s.language);
  const character = useAppStore((s) => (s.gameState?.character as Record<string, unknown> | undefined) ?? null);
  const t = (key: string) => translate(language, key);
  return (
    <section className="page" data-page="overview">
      <h2>{t("Overview")}</h2>
      {character === null ? (
        <p className="empty">{t("No character data yet: add or select an account.")}</p>
      ) : (
        <p className="character-name">{String(character.name ?? "")}</p>
      )}
    </section>
  );
}
