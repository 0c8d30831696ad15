// The whiteboard: the bot's cycle of modules as boxes and arrows, rewired by dragging from the
// dot under one box to another; box places stay in this browser, the wiring in the configuration.

import { useEffect, useMemo, useRef, useState } from "react";
import { callCommand, callCommandList } from "../../lib/transport/commands";
import { serverFeatures } from "../../lib/state/frame";
import { useServerData } from "../../lib/state/serverData";
import { toastStore } from "../../lib/state/toasts";
import { change, useT } from "../../components/SettingsControls";
import { useSettingsStore } from "../../lib/settings/settingsStore";
import { syncKey } from "../../lib/settings/values";
import {
  BOX, chains, connected, effectiveLayout, groupColour, hiddenLinks, History, linePath, pairsOf, readLayout, rewired, shownModule,
  usableLinks, withoutSelected, writeLayout, type Layout, type Link, type Point,
} from "../../lib/settings/flow";
import { ModuleSettingsDialog, type CatalogueEntry } from "../../components/ModuleSettingsDialog";
import { BoardLibrary } from "./BoardLibrary";
import { loadBoards, saveBoards, seededLibrary } from "../../lib/settings/whiteboards";
import type { Board } from "../../lib/settings/flow";
import { formatNumber } from "../../lib/text/i18n";
import "./flow.css";

export function FlowPage() {
  const t = useT();
  const config = useServerData((s) => s.botConfig);
  const characters = useServerData((s) => s.characters);
  const selected = useServerData((s) => s.selectedCharacter);
  const running = useServerData((s) => (s.selectedCharacter !== null ? s.currentModules[s.selectedCharacter] : undefined));
  const groups = useSettingsStore((s) => s.syncGroups);
  const loadedFor = useSettingsStore((s) => s.geladenFuer);
  const [catalogue, setCatalogue] = useState<CatalogueEntry[] | null>(null);
  const [features, setFeatures] = useState<Record<string, unknown> | null>(null);
  const [stored, setStored] = useState<Layout>({});
  const [picked, setPicked] = useState<{ boxes: Set<string>; lines: Set<string> }>({ boxes: new Set(), lines: new Set() });
  const [line, setLine] = useState<{ from: string; to: Point } | null>(null);
  const [dialog, setDialog] = useState<CatalogueEntry | null>(null);
  const [boards, setBoards] = useState<Board[]>(() => loadBoards());
  const [trayOpen, setTrayOpen] = useState(false);
  const drag = useRef<{ id: string; dx: number; dy: number; moved: boolean; before: Layout } | null>(null);
  const history = useRef(new History());
  const wired = useRef(false);
  const board = useRef<SVGSVGElement | null>(null);

  const own = characters.find((c) => c.index === selected);
  const ownKey = own ? syncKey(own.username, own.server_url) : "";
  const group = groups.find((g) => g.includes(ownKey));
  const layoutKey = group?.[0] ?? ownKey;
  const layoutKeys = group ?? [ownKey];

  useEffect(() => {
    void callCommandList<CatalogueEntry>("get_module_catalogue").then(setCatalogue, () => {});
  }, []);
  useEffect(() => {
    if (own === undefined) return;
    void serverFeatures(own.server_url, (name, args) => callCommand(name, args)).then(setFeatures);
  }, [own?.server_url]);
  useEffect(() => {
    setStored(readLayout(layoutKey) ?? {});
    history.current.clear();
  }, [layoutKey]);

  const shown = useMemo(() => (catalogue ?? []).filter((m) => shownModule(m.id, features)), [catalogue, features]);
  // The creator's board joins the library once per installation, as soon as the modules are known.
  useEffect(() => {
    if (catalogue === null || shown.length === 0) return;
    const seeded = seededLibrary(loadBoards(), shown, new Date().toISOString());
    if (seeded.length !== loadBoards().length) {
      saveBoards(seeded);
      setBoards(seeded);
    }
  }, [catalogue, shown.length]);
  const shownIds = useMemo(() => new Set(shown.map((m) => m.id)), [shown]);
  const links = usableLinks(config.whiteboard_links, shownIds);
  // Links to modules this server lacks are not drawn, and no rewiring of the drawn ones drops them.
  const hidden = hiddenLinks(config.whiteboard_links, shownIds);
  const { layout, looseTop } = effectiveLayout(shown.map((m) => m.id), links, stored);
  const cycle = chains(links)[0] ?? [];

  // The first opening wires the modules in their priority order when nothing is wired yet; only
  // once the character's own configuration is in, or the defaults would overwrite its wiring.
  useEffect(() => {
    if (wired.current || shown.length === 0 || selected === null || loadedFor !== selected) return;
    wired.current = true;
    if (links.length > 0) return;
    const priorities = Array.isArray(config.module_priorities) ? (config.module_priorities as string[]).filter((id) => shownIds.has(id)) : [];
    const order = priorities.length > 0 ? priorities : shown.map((m) => m.id);
    change({ whiteboard_links: [...pairsOf(order), ...hidden], module_priorities: order });
  }, [shown.length, loadedFor, selected]);

  const snapshot = () => ({ links, layout: stored });
  const rewire = (next: Link[]) => {
    history.current.push(snapshot());
    change(rewired(next, layout, hidden));
  };
  const applyBoard = (b: Board) => {
    history.current.push(snapshot());
    setStored(b.layout);
    writeLayout(layoutKeys, b.layout);
    change({ whiteboard_links: b.links, module_priorities: chains(b.links)[0] ?? [] });
    setPicked({ boxes: new Set(), lines: new Set() });
  };
  const restore = (s: { links: Link[]; layout: Layout } | null) => {
    if (s === null) return;
    setStored(s.layout);
    writeLayout(layoutKeys, s.layout);
    change({ whiteboard_links: [...s.links, ...hidden], module_priorities: chains(s.links)[0] ?? [] });
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA")) return;
      if (!(e.ctrlKey || e.metaKey)) return;
      const key = e.key.toLowerCase();
      if (key === "z" && !e.shiftKey) {
        e.preventDefault();
        restore(history.current.back(snapshot()));
      } else if (key === "y" || (key === "z" && e.shiftKey)) {
        e.preventDefault();
        restore(history.current.forward(snapshot()));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  if (catalogue === null)
    return (
      <div className="page flow-page" data-page="flow">
        <p>{t("Loading the modules…")}</p>
      </div>
    );

  const pointer = (e: React.PointerEvent): Point => {
    const box = board.current!.getBoundingClientRect();
    return { x: e.clientX - box.left, y: e.clientY - box.top };
  };
  const boxAt = (p: Point) =>
    shown.find((m) => {
      const at = layout[m.id];
      return at && p.x >= at.x && p.x <= at.x + BOX.width && p.y >= at.y - 8 && p.y <= at.y + BOX.height;
    });
  const endDrag = () => {
    const d = drag.current;
    drag.current = null;
    if (d === null) return;
    if (d.moved) {
      history.current.push({ links, layout: d.before });
      writeLayout(layoutKeys, stored);
    } else {
      setPicked((p) => {
        const boxes = new Set(p.boxes);
        if (boxes.has(d.id)) boxes.delete(d.id);
        else boxes.add(d.id);
        return { ...p, boxes };
      });
    }
  };
  const labelOf = (id: string) => shown.find((m) => m.id === id)?.label ?? id;
  const loose = shown.filter((m) => !links.some(([a, b]) => a === m.id || b === m.id));
  const legend = [...new Map(shown.map((m) => [m.group, m.group_name] as const)).entries()].sort((a, b) => a[0] - b[0]);
  const width = Math.max(660, ...Object.values(layout).map((p) => p.x + BOX.width + 48));
  const height = Math.max(380, ...Object.values(layout).map((p) => p.y + BOX.height + 64));
  const count = picked.boxes.size + picked.lines.size;
  const switchSelected = (on: boolean) => {
    const values: Record<string, boolean> = {};
    let without = 0;
    for (const id of picked.boxes) {
      const setting = shown.find((m) => m.id === id)?.setting;
      if (setting) values[setting] = on;
      else without++;
    }
    change(values);
    toastStore.getState().addToast(
      `${formatNumber(Object.keys(values).length)} ${t(on ? "switched on" : "switched off")} · ${formatNumber(without)} ${t("have several switches of their own: open them to change those.")}`,
      "info",
    );
  };

  return (
    <div className="page flow-page" data-page="flow">
      <header>
        <h2>{t("Whiteboard")}</h2>
        <p>{t("Click a line or a box to select it, then use the bin. Drag from the dot under a box to the dot on top of another to wire them up. Double-click a box for its settings.")}</p>
        <span className="tag">{group && group.length > 1 ? `${t("Shared with linked characters")} (${formatNumber(group.length)})` : t("This character only")}</span>
        <button type="button" aria-expanded={trayOpen} data-add-module="" onClick={() => setTrayOpen(!trayOpen)}>
          {t("Add a module")} ({formatNumber(loose.length)})
        </button>
        <button type="button" onClick={() => restore(history.current.back(snapshot()))}>{t("Undo")}</button>
        <button type="button" onClick={() => restore(history.current.forward(snapshot()))}>{t("Redo")}</button>
        <button type="button" onClick={() => { setStored({}); writeLayout(layoutKeys, {}); }}>{t("Tidy up")}</button>
      </header>
      {config.whiteboard_enabled !== true && (
        <p className="warning">{t("The bot is not following this board. It is running its built-in order. Switch the whiteboard on under Settings › Whiteboard to make this drawing the one it walks.")}</p>
      )}
      <div className="flow-board-box">
        <svg
          ref={board}
          className="flow-board"
          width={width}
          height={height}
          onPointerMove={(e) => {
            const p = pointer(e);
            if (line) setLine({ ...line, to: p });
            const d = drag.current;
            if (d) {
              d.moved = true;
              setStored((s) => ({ ...layout, ...s, [d.id]: { x: Math.max(0, p.x - d.dx), y: Math.max(0, p.y - d.dy) } }));
            }
          }}
          onPointerUp={(e) => {
            if (line) {
              const target = boxAt(pointer(e));
              if (target && target.id !== line.from) rewire(connected(links, line.from, target.id));
              setLine(null);
            }
            endDrag();
          }}
          onPointerLeave={() => { setLine(null); endDrag(); }}
          onClick={(e) => e.target === board.current && setPicked({ boxes: new Set(), lines: new Set() })}
        >
          {loose.length > 0 && <text x={28} y={looseTop - 26}>{t("Not in the cycle")}</text>}
          {links.map(([from, to]) => {
            const inCycle = cycle.includes(from) && cycle.includes(to);
            const colour = groupColour(shown.find((m) => m.id === from)?.group ?? -1);
            const id = `${from}>${to}`;
            const path = linePath(layout[from], layout[to]);
            const chosen = picked.lines.has(id);
            const live = from === running;
            return (
              <g key={id} data-link={id}>
                <path d={path} stroke="transparent" strokeWidth={14} fill="none"
                  onClick={() => setPicked((p) => { const lines = new Set(p.lines); if (lines.has(id)) lines.delete(id); else lines.add(id); return { ...p, lines }; })}>
                  <title>{`${t("Click to select this line")}: ${labelOf(from)} → ${labelOf(to)}`}</title>
                </path>
                {chosen && <path d={path} className="flow-line-halo" fill="none" pointerEvents="none" stroke="var(--accent, #6aa9ff)" strokeWidth={10} strokeOpacity={0.3} strokeLinecap="round" />}
                <path d={path} fill="none" pointerEvents="none" className={live ? "flow-line running" : "flow-line"}
                  stroke={chosen ? "var(--accent, #6aa9ff)" : inCycle ? colour : "#888"}
                  strokeOpacity={live ? 1 : inCycle ? 0.6 : 0.3}
                  strokeWidth={live ? 4 : 2}
                  strokeDasharray={live ? "10 6" : inCycle ? undefined : "6 4"}
                  markerEnd="url(#arrow)" />
              </g>
            );
          })}
          <defs>
            <marker id="arrow" markerWidth="8" markerHeight="8" refX="7" refY="4" orient="auto">
              <path d="M0,0 L8,4 L0,8 z" fill="#888" />
            </marker>
            <filter id="flow-glow" x="-30%" y="-40%" width="160%" height="180%">
              <feDropShadow dx="0" dy="0" stdDeviation="5" floodColor="#30d158" floodOpacity="0.9" />
            </filter>
          </defs>
          {shown.map((m) => {
            const at = layout[m.id];
            const position = cycle.indexOf(m.id);
            const off = m.setting ? config[m.setting] === false : false;
            return (
              <g key={m.id} data-module={m.id} transform={`translate(${at.x} ${at.y})`}
                onDoubleClick={() => setDialog(m)}
                onPointerDown={(e) => {
                  if ((e.target as Element).getAttribute("data-dot") === "out") return;
                  const p = pointer(e);
                  drag.current = { id: m.id, dx: p.x - at.x, dy: p.y - at.y, moved: false, before: stored };
                }}>
                <rect width={BOX.width} height={BOX.height} rx={10} filter={running === m.id ? "url(#flow-glow)" : undefined}
                  fill={position >= 0 ? groupColour(m.group) : "var(--surface-raised, #2a2a2a)"} fillOpacity={position >= 0 ? 0.25 : 1}
                  stroke={picked.boxes.has(m.id) ? "var(--accent, #6aa9ff)" : "#999"} strokeDasharray={links.some(([a, b]) => a === m.id || b === m.id) ? undefined : "5 4"} />
                <text x={12} y={26}>{m.label}</text>
                <text x={12} y={48} fontSize={11}>{position >= 0 ? `${formatNumber(position + 1)} · ${m.group_name}` : t("Not in the cycle")}</text>
                {off && <text x={12} y={64} fontSize={10}>{t("switched off")}</text>}
                {running === m.id && <text x={110} y={64} fontSize={10}>{t("running")}</text>}
                <circle cx={BOX.width / 2} cy={0} r={6} data-dot="in"><title>{t("Drop a line here")}</title></circle>
                <circle cx={BOX.width / 2} cy={BOX.height} r={6} data-dot="out"
                  onPointerDown={(e) => { e.stopPropagation(); setLine({ from: m.id, to: pointer(e) }); }}>
                  <title>{t("Drag from here to another box")}</title>
                </circle>
              </g>
            );
          })}
          {line && <path d={`M ${layout[line.from].x + BOX.width / 2} ${layout[line.from].y + BOX.height} L ${line.to.x} ${line.to.y}`} stroke="var(--accent, #6aa9ff)" fill="none" />}
        </svg>
      </div>
      {/* Under the board, so that its coming never moves the boxes between the two presses of a double-click. */}
      {count > 0 && (
        <div className="selection-bar">
          {formatNumber(count)} {t("selected")}
          {picked.boxes.size > 0 && <button type="button" onClick={() => switchSelected(true)}>{t("Switch on")}</button>}
          {picked.boxes.size > 0 && <button type="button" onClick={() => switchSelected(false)}>{t("Switch off")}</button>}
          <button type="button" onClick={() => { rewire(withoutSelected(links, picked.lines, picked.boxes)); setPicked({ boxes: new Set(), lines: new Set() }); }}>{t("Remove selected")}</button>
          <button type="button" onClick={() => setPicked({ boxes: new Set(), lines: new Set() })}>{t("Deselect")}</button>
          <p className="control-note">{t("Switch on and Switch off set the selected modules' own switches; a module with several switches of its own is changed in its settings. Remove selected takes away the selected lines and every line touching a selected box: the boxes stay where they are, and their neighbours are not joined.")}</p>
        </div>
      )}
      {trayOpen && <div className="flow-tray">
        <h3>{t("Not in the cycle")}</h3>
        {loose.length === 0 ? (
          <p>{t("Every module is already in the cycle.")}</p>
        ) : (
          <>
            {cycle.length === 0 && <p>{t("There is no chain to add it to yet. Draw a line between two boxes first.")}</p>}
            {loose.map((m) => (
              <button type="button" key={m.id} disabled={cycle.length === 0} style={{ borderColor: groupColour(m.group) }}
                onClick={() => rewire(connected(links, cycle[cycle.length - 1], m.id))}>
                {m.label}
              </button>
            ))}
          </>
        )}
      </div>}
      <p className="flow-legend">
        {t("The colours are groups. The bot never stops in the middle of one. Press stop and it finishes the colour it is in first.")}{" "}
        {legend.map(([group, name]) => (
          <span key={group} className="chip" data-group={group} style={{ borderColor: groupColour(group) }}>
            <span style={{ color: groupColour(group) }}>■</span> {name}
          </span>
        ))}
      </p>
      <BoardLibrary boards={boards} setBoards={setBoards} links={links} layout={layout} onApply={applyBoard} />
      <p className="control-note">
        {config.whiteboard_enabled === true
          ? t("The bot walks the chain that starts highest on the board. Anything the chain does not reach is still drawn and still unchanged. It just is not run, so wiring it back in puts it back exactly as it was. Where the boxes sit is only for reading, and stays in this browser.")
          : t("While the switch is off this is a drawing and nothing more. Wire it up however you like; the bot keeps to its built-in order until you turn it on.")}
      </p>
      {dialog && <ModuleSettingsDialog module={dialog} onClose={() => setDialog(null)} />}
    </div>
  );
}
