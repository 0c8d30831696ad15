// The saved whiteboards: save the board on screen, bring one back with a click, rename, replace,
// delete, and carry boards to and from files.

import { useEffect, useRef, useState } from "react";
import { Glyph } from "../../components/Glyph";
import { callCommand, errorText } from "../../lib/transport/commands";
import { toastStore } from "../../lib/state/toasts";
import { boardFileName, importedBoards, type Board, type Layout, type Link } from "../../lib/settings/flow";
import { ALL_BOARDS_FILE, BOARDS_KEY, boardExportText, cycleLength, libraryExportText, loadBoards, removed, renamed, replaced, saveBoards, savedAsNew } from "../../lib/settings/whiteboards";
import { fill, formatDate, formatNumber } from "../../lib/text/i18n";
import { useT } from "../../components/SettingsControls";
import { PROFILES_CHANGED_EVENT } from "../../lib/settings/profiles";
import { ask } from "../../lib/state/questions";
import "../../components/pages.css";

export function BoardLibrary({ boards, setBoards, links, layout, onApply }: {
  boards: Board[];
  setBoards: (next: Board[]) => void;
  links: Link[];
  layout: Layout;
  onApply: (board: Board) => void;
}) {
  const t = useT();
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const latest = useRef(boards);
  latest.current = boards;
  const toast = (text: string, type: "success" | "error" | "info") => toastStore.getState().addToast(t(text), type);
  const write = (next: Board[]) => {
    saveBoards(next);
    setBoards(next);
  };
  // Another part of the page (a profile, another tab) may change the library.
  useEffect(() => {
    const reload = (e?: StorageEvent) => (e === undefined || e.key === null || e.key === BOARDS_KEY) && setBoards(loadBoards());
    const onProfiles = () => reload();
    window.addEventListener("storage", reload);
    window.addEventListener(PROFILES_CHANGED_EVENT, onProfiles);
    return () => {
      window.removeEventListener("storage", reload);
      window.removeEventListener(PROFILES_CHANGED_EVENT, onProfiles);
    };
  }, [setBoards]);

  const saveNew = () => {
    const next = savedAsNew(boards, links, layout, new Date().toISOString());
    write(next);
    setEditing({ id: next[0].id, text: next[0].name });
  };
  // A board is gone for good once deleted (the seeded one is never seeded again): ask first.
  const remove = async (board: Board) => {
    const question = fill(t("Delete the whiteboard \"{name}\"? This cannot be undone."), { name: board.name });
    if (await ask(question, { yes: "Delete", danger: true })) write(removed(latest.current, board.id));
  };
  const commitName = () => {
    if (editing === null) return;
    write(renamed(boards, editing.id, editing.text));
    setEditing(null);
  };
  const exportBoards = async (text: string, fileName: string) => {
    try {
      const written = await callCommand<unknown>("export_backup", { json: text, fileName });
      if (written === true || (typeof written === "string" && written !== "")) toast("Whiteboard saved to a file", "success");
    } catch {
      try {
        await navigator.clipboard.writeText(text);
        toast("No save dialog here: copied to the clipboard instead", "info");
      } catch {
        toast("Could not export the whiteboard.", "error");
      }
    }
  };
  const importBoards = async () => {
    let text: string | null;
    try {
      text = await callCommand<string | null>("import_backup");
    } catch (error) {
      toastStore.getState().addToast(errorText(error) || t("Could not read that file."), "error");
      return;
    }
    if (typeof text !== "string") return;
    const reading = importedBoards(text, boards, new Date().toISOString());
    if ("error" in reading) {
      toast(reading.error, "error");
      return;
    }
    write([...boards, ...reading.boards]);
    toast("Whiteboards imported", "success");
  };

  return (
    <section className="board-library" data-boards={boards.length}>
      <h3>
        {t("Saved whiteboards")} <span className="count">{formatNumber(boards.length)}</span>
      </h3>
      <div className="row">
        <button type="button" onClick={saveNew}>{t("Save as a new board")}</button>
        <button type="button" disabled={boards.length === 0} onClick={() => void exportBoards(libraryExportText(boards, new Date().toISOString()), ALL_BOARDS_FILE)}>{t("Export all")}</button>
        <button type="button" onClick={() => void importBoards()}>{t("Import")}</button>
      </div>
      {boards.length === 0 ? (
        <p className="control-note">{t("Nothing saved yet. Save the board you have, then try something different. One click brings this one back.")}</p>
      ) : (
        <ul>
          {boards.map((b) => (
            <li key={b.id} data-board={b.name}>
              {editing?.id === b.id ? (
                <input
                  autoFocus
                  aria-label={t("Name")}
                  value={editing.text}
                  onChange={(e) => setEditing({ id: b.id, text: e.target.value })}
                  onKeyDown={(e) => (e.key === "Enter" ? commitName() : e.key === "Escape" ? setEditing(null) : undefined)}
                />
              ) : (
                <button type="button" className="link board-open" onClick={() => onApply(b)}>
                  <strong>{b.name}</strong>{" "}
                  <small>
                    {formatNumber(cycleLength(b))} {t("in the cycle")} · {formatDate(b.savedAt)}
                  </small>
                </button>
              )}
              {editing?.id === b.id ? (
                <button type="button" aria-label={t("Save")} onClick={commitName}>✓</button>
              ) : (
                <button type="button" aria-label={t("Rename")} onClick={() => setEditing({ id: b.id, text: b.name })}>✎</button>
              )}
              <button type="button" title={t("Replace it with the board on screen")} data-replace=""
                onClick={() => write(replaced(boards, b.id, links, layout, new Date().toISOString()))}>⟳</button>
              <button type="button" title={t("Export this board to a file")} onClick={() => void exportBoards(boardExportText(b), boardFileName(b.name))}>⤓</button>
              <button type="button" title={t("Delete this board")} data-delete="" onClick={() => void remove(b)}><Glyph name="trash" /></button>
            </li>
          ))}
        </ul>
      )}
      <p className="control-note">{t("Saved boards live on this computer. Export one to a file to keep it elsewhere or send it to somebody.")}</p>
    </section>
  );
}
