// The log page: the program's recent lines, fetched since the newest kept one every 2 s while
// visible, filtered by level and character, with clear, the log folder and the error report.

import { useEffect, useMemo, useRef, useState } from "react";
import { anonymousText } from "../../lib/text/anonymous";
import { countWord } from "../../lib/text/format";
import { logSource } from "../../lib/text/modules";
import { formatNumber } from "../../lib/text/i18n";
import { callCommand, errorText, shellKind } from "../../lib/transport/commands";
import { MAKER_DISCORD_NAME, MAKER_DISCORD_PAGE, openOutside } from "../../lib/transport/outside";
import { everyWhileVisible } from "../../lib/state/everyWhileVisible";
import { usePreferences } from "../../lib/state/preferences";
import { useServerData } from "../../lib/state/serverData";
import { toastStore, useToasts } from "../../lib/state/toasts";
import { useTransportMode } from "../../lib/state/transportMode";
import { useT } from "../../components/SettingsControls";
import { Dialog } from "../../components/Dialog";
import { Bug, CircleExclamationPoint, TriangleExclamationPoint } from "lucide-react";
import "./logs.css";
import {
  accountsOf, counts, EMPTY_LOG, levelStyle, logCap, merged, nextFetch, reportLines, shownLines, withHeld, type KeptLines, type LevelFilter,
} from "./logs";

export const FETCH_EVERY_MS = 2_000;
const LEVEL_ICONS = { error: CircleExclamationPoint, warning: TriangleExclamationPoint, insect: Bug };
// The report command keeps the newest 1 MiB of the logs; asking for more only moves bytes it drops.
export const REPORT_BYTES = 1 << 20;

export function LogPage() {
  const t = useT();
  const cap = logCap(useServerData((s) => s.appSettings.log_memory_lines));
  const toDisk = useServerData((s) => s.appSettings.log_to_disk);
  const transport = useTransportMode((s) => s.transportMode);
  const anonymous = usePreferences((s) => s.anonymousMode);
  const characters = useServerData((s) => s.characters);
  const names = characters.map((c) => c.username);
  const addToast = useToasts((s) => s.addToast);
  const [kept, setKept] = useState<KeptLines>(EMPTY_LOG);
  const [level, setLevel] = useState<LevelFilter>("ALL");
  // The program's warnings and errors, also those older than the kept lines; asked for when the
  // Error or Warning filter is picked.
  const [held, setHeld] = useState<unknown>(null);
  const cleared = useRef(0);
  const [account, setAccount] = useState("ALL");
  const [follow, setFollow] = useState(true);
  const [report, setReport] = useState<{ open: boolean; text: string; busy: boolean }>({ open: false, text: "", busy: false });
  const keptRef = useRef(kept);
  keptRef.current = kept;
  const capRef = useRef(cap);
  capRef.current = cap;
  const list = useRef<HTMLDivElement | null>(null);
  const filter = (text: string) => anonymousText(text, names, anonymous);
  const closeReport = () => setReport({ open: false, text: "", busy: false });

  const fetchLines = async () => {
    const [command, args] = nextFetch(keptRef.current);
    try {
      const reply = await callCommand<unknown>(command, args);
      setKept((current) => merged(current, reply, capRef.current));
    } catch {
      // The next tick tries again.
    }
  };
  const [logDir, setLogDir] = useState("");
  useEffect(() => {
    if (shellKind() !== "desktop") return;
    void callCommand<string>("get_log_dir").then((dir) => setLogDir(typeof dir === "string" ? dir : ""), () => {});
  }, []);
  useEffect(() => {
    void fetchLines();
    return everyWhileVisible(() => void fetchLines(), FETCH_EVERY_MS);
  }, []);
  // Only the list scrolls: the page and its buttons stay where they are.
  useEffect(() => {
    const box = list.current;
    if (follow && box !== null) box.scrollTo?.({ top: box.scrollHeight, behavior: "smooth" });
  }, [kept, follow]);

  const pickLevel = async (id: LevelFilter) => {
    setLevel(id);
    if ((id !== "ERROR" && id !== "WARN") || transport !== "local") return;
    const generation = cleared.current;
    try {
      const reply = await callCommand<unknown>("get_error_logs");
      // A clear meanwhile: those lines are gone from the program too.
      if (generation === cleared.current) setHeld(Array.isArray(reply) ? reply : []);
    } catch {
      // What the filter shows stays as it was.
    }
  };
  const clear = async () => {
    try {
      await callCommand("clear_logs");
      cleared.current += 1;
      setKept(EMPTY_LOG);
      setHeld(null);
    } catch (error) {
      // The list stays as it was, and the user who pressed Clear learns why.
      addToast(`${t("Could not clear the log")}: ${errorText(error)}`, "error");
    }
  };
  const send = async () => {
    setReport((r) => ({ ...r, busy: true }));
    let logs = await callCommand<string>("read_full_log", { maxBytes: REPORT_BYTES }).catch(() => "");
    if (typeof logs !== "string" || logs === "") logs = reportLines(keptRef.current.lines, filter);
    // This page words its own outcome; the program's answer goes to the console.
    try {
      const reply = await callCommand<unknown>("send_error_report", {
        username: "user",
        description: report.text.trim() || "No description provided",
        logs,
      });
      console.info(reply);
      setReport({ open: false, text: "", busy: false });
      // Kept only on this machine: saying it was sent would be untrue, so the program's text stands.
      if (typeof reply === "string" && reply.startsWith("Report saved locally")) toastStore.getState().addToast(reply, "info");
      else toastStore.getState().addToast(t("Report sent. Thank you."), "success");
    } catch (error) {
      setReport((r) => ({ ...r, busy: false }));
      toastStore.getState().addToast(`${t("The report could not be sent")}: ${errorText(error)}`, "error");
    }
  };

  // Tens of thousands of kept lines: each pass over them only when what it reads changes.
  const all = useMemo(() => counts(kept.lines), [kept.lines]);
  const accounts = useMemo(() => accountsOf(kept.lines), [kept.lines]);
  const { passing, drawn } = useMemo(
    () => shownLines(level === "ERROR" || level === "WARN" ? withHeld(kept.lines, held) : kept.lines, level, account),
    [kept.lines, held, level, account],
  );
  const levels: Array<[LevelFilter, string]> = [["ALL", "All"], ["ERROR", "Error"], ["WARN", "Warning"], ["INFO", "Info"]];
  return (
    <div className="page log-page" data-page="logs">
      <header>
        <h2>{t("Application Logs")}</h2>
        <span className="log-count">
          {formatNumber(kept.lines.length)} {t(countWord(kept.lines.length, "entry", "entries"))}
          {kept.lines.length >= cap && ` · ${t("the oldest are dropped at")} ${formatNumber(cap)}`}
          {toDisk === false && ` · ${t("nothing is written to disk")}`}
        </span>
        {all.errors > 0 && <span className="chip error">{formatNumber(all.errors)} {t(countWord(all.errors, "error", "errors"))}</span>}
        {all.warnings > 0 && <span className="chip warning">{formatNumber(all.warnings)} {t(countWord(all.warnings, "warning", "warnings"))}</span>}
      </header>
      {logDir !== "" && (
        <p className="control-note" data-log-dir="">
          {t("The log files are kept in")} <code>{logDir}</code>
        </p>
      )}
      {transport !== "local" && (
        <p className="control-note">
          {t("This is the log of the app you are looking at, and a browser tab keeps none, so it is empty here. The hosted bot writes its own log on the server; reaching that one is not built yet.")}
        </p>
      )}
      <div className="log-tools">
        <select aria-label={t("Show only one character's log")} value={account} onChange={(e) => setAccount(e.target.value)}>
          <option value="ALL">{t("All accounts")}</option>
          {accounts.map((a) => <option key={a} value={a}>{filter(a)}</option>)}
          <option value="SYSTEM">{t("App (no account)")}</option>
        </select>
        {levels.map(([id, label]) => (
          <button type="button" key={id} aria-pressed={level === id} onClick={() => void pickLevel(id)}>{t(label)}</button>
        ))}
        <button type="button" aria-pressed={follow} onClick={() => setFollow(!follow)}>{t("Auto-scroll")}</button>
        <button type="button" onClick={() => void fetchLines()}>{t("Refresh")}</button>
        {shellKind() === "desktop" && (
          <button type="button" title={logDir || undefined} onClick={() => void callCommand("open_logs_folder").catch((e) => console.warn(e))}>{t("Open Logs Folder")}</button>
        )}
        <button type="button" onClick={() => void clear()}>{t("Clear")}</button>
        {transport === "local" && <button type="button" onClick={() => setReport((r) => ({ ...r, open: true }))}>{t("Send Report")}</button>}
      </div>
      <div className="log-summary">
        {t("Filter")}: {t(levels.find(([id]) => id === level)![1])} · {formatNumber(passing)} {t(countWord(passing, "entry", "entries"))}
        {drawn.length < passing && ` (${t("showing the newest")} ${formatNumber(drawn.length)})`}
        <span className="log-counters" data-counters="">
          <span>{formatNumber(all.entries)} {t(countWord(all.entries, "entry", "entries"))}</span>
          <span className="chip error">{formatNumber(all.errors)} {t(countWord(all.errors, "error", "errors"))}</span>
          <span className="chip warning">{formatNumber(all.warnings)} {t(countWord(all.warnings, "warning", "warnings"))}</span>
        </span>
      </div>
      <div className="log-lines" ref={list}>
        {drawn.length === 0 ? (
          <p>{t("No logs yet")}</p>
        ) : (
          drawn.map((l) => {
            const style = levelStyle(l.level);
            const Icon = style.icon === null ? null : LEVEL_ICONS[style.icon];
            return (
            <div key={l.seq} className={`log-line level-${style.kind}`} data-seq={l.seq} title={t(style.label)}>
              <span className="log-icon" aria-hidden="true">{Icon && <Icon size={14} />}</span>
              <span className="log-time">{l.timestamp}</span> <span className="log-level">{l.level}</span>{" "}
              <span className="log-target" title={l.target}>{t(logSource(l.target))}</span> <span className="log-message">{filter(l.message)}</span>
            </div>
            );
          })
        )}
      </div>
      {report.open && (
        <Dialog label={t("Send Error Report")} onClose={closeReport} className="report-dialog">
          <h3>{t("Send Error Report")}</h3>
          <p>{t("This will send the newest part of today's log to the developer. You can also reach out on Discord:")} {MAKER_DISCORD_NAME}</p>
          <label className="report-field">
            <span>{t("Describe the issue (optional)")}</span>
            <textarea rows={5} autoFocus placeholder={t("What were you doing when the error occurred?")} value={report.text}
              onChange={(e) => setReport((r) => ({ ...r, text: e.target.value }))} />
          </label>
          <div className="dialog-buttons">
            <button type="button" onClick={closeReport}>{t("Cancel")}</button>
            <button type="button" onClick={() => void openOutside(MAKER_DISCORD_PAGE).catch((error) => addToast(`${t("Could not open the browser")}: ${errorText(error)}`, "error"))}>{t("Contact on Discord")}</button>
            <button type="button" className="primary" disabled={report.busy} onClick={() => void send()}>{report.busy ? t("Sending...") : t("Send")}</button>
          </div>
        </Dialog>
      )}
    </div>
  );
}
