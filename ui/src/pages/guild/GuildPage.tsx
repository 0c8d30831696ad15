import { useEffect, useRef, useState } from "react";
import { callCommand, callCommandList, errorText, type ReplyRow } from "../../lib/transport/commands";
import { countdown, fixedNumber } from "../../lib/text/format";
import { formatDateTime, formatNumber } from "../../lib/text/i18n";
import { useServerData, type GameState } from "../../lib/state/serverData";
import { useToasts } from "../../lib/state/toasts";
import { gameCommand, timeMs, type Json } from "../../lib/game/common";
import { allAccountsResult, failedRun, guildNameColour, guildRights, LEADER_ONLY, nearLevel, OFFICER_ONLY, parseMatchup, winChanceTone, type AllAccountsButton, type Matchup } from "./guild";
import { useGameState, useMask, useNow, usePolled, useSelected, useT } from "../../components/hooks";
import { Art, Badge, Bar, Card, Empty, Page, Tile } from "../../components/parts";
import { Glyph } from "../../components/Glyph";
import { ask } from "../../lib/state/questions";

const ALL_BUTTONS: ReadonlyArray<readonly [AllAccountsButton, string]> = [
  ["attack", "Join Attack"],
  ["defense", "Join Defense"],
  ["hydra", "Hydra"],
  ["portal", "Portal"],
  ["city_guard", "City Guard"],
];

const BY_HAND: ReadonlyArray<readonly [string, string]> = [
  ["join_attack", "Join attack"],
  ["join_defence", "Join defence"],
  ["portal", "Guild portal"],
  ["hydra", "Guild hydra"],
];

const TONES: Record<string, string> = { green: "#30D158", amber: "#FF9F0A", red: "#FF453A" };

type Guild = NonNullable<GameState["guild"]>;
type ChatLine = NonNullable<Guild["chat"]>[number];

const STANDING_LABELS: Record<string, string> = { leader: "Leader", officer: "Officer", member: "Member" };

export default function GuildPage() {
  const t = useT();
  const mask = useMask();
  const state = useGameState();
  const guild = state?.guild ?? null;
  if (!guild) {
    return (
      <Page id="guild" title={t("Guild")}>
        <Empty>{t("Not in a guild")}</Empty>
        <AllAccountsCard />
      </Page>
    );
  }
  return <GuildView guild={guild} character={state?.character ?? {}} mask={mask} />;
}

function AllAccountsCard() {
  const t = useT();
  const [running, setRunning] = useState<AllAccountsButton | null>(null);
  const [result, setResult] = useState<{ label: string; button: AllAccountsButton; rows: unknown } | null>(null);
  const mask = useMask();
  const run = async (button: AllAccountsButton, label: string) => {
    if (running !== null) return;
    setRunning(button);
    let rows: unknown;
    try {
      rows = button === "city_guard" ? await callCommand("city_guard_all") : await callCommand("guild_button_all", { button });
    } catch (error) {
      rows = failedRun(errorText(error));
    }
    setResult({ label, button, rows });
    setRunning(null);
  };
  const shown = result ? allAccountsResult(result.rows, result.button) : null;
  return (
    <Card title={t("For all accounts")} testId="all-accounts">
      <p>{t("Every account in turn, whatever its settings say. The ones with nothing to do are listed with the reason.")}</p>
      <div className="row">
        {ALL_BUTTONS.map(([button, label]) => (
          <button key={button} type="button" disabled={running !== null} onClick={() => void run(button, label)}>
            {running === button ? "…" : t(label)}
          </button>
        ))}
      </div>
      {result && shown && (
        <div className="rows" data-result="">
          <strong>
            {t(result.label)}: {formatNumber(shown.done)}/{formatNumber(shown.total)} {t("Done").toLowerCase()}
          </strong>
          {shown.lines.map((line, i) => (
            <div key={i} className="row" data-ok={line.ok}>
              <span style={{ color: line.ok ? "#30D158" : undefined }}>{line.ok ? "✓" : "•"}</span>
              <span>{line.who.startsWith("#") ? line.who : mask(line.who, "account")}</span>
              <span>{t(line.text)}</span>
            </div>
          ))}
        </div>
      )}
    </Card>
  );
}

function GuildView({ guild, character, mask }: { guild: Guild; character: NonNullable<GameState["character"]>; mask: (n: unknown, k?: "player" | "guild" | "account") => string }) {
  const t = useT();
  const index = useSelected();
  const sendCommand = useServerData((s) => s.sendCommand);
  const addToast = useToasts((s) => s.addToast);
  const now = useNow();
  const members = guild.members ?? [];
  const rights = guildRights(members, character.name ?? "");
  const level = character.level ?? 0;
  const send = (name: string, fields?: Json) => void sendCommand(gameCommand(name, fields));
  const guarded = async (question: string, name: string, fields?: Json) => {
    if (await ask(t(question))) send(name, fields);
  };
  const officerTitle = rights.officer ? undefined : t(OFFICER_ONLY);
  const leaderTitle = rights.leader ? undefined : t(LEADER_ONLY);
  const [invite, setInvite] = useState("");
  const [target, setTarget] = useState("");
  const [chat, setChat] = useState("");
  const [byHand, setByHand] = useState<{ running: string | null; text: string }>({ running: null, text: "" });
  const fightable = guild.fightable_guilds ?? [];
  const nextAttack = timeMs(guild.next_attack_possible);
  const advice = usePolled("guild_advice", 0, { clearOnFailure: true, asksAgainOn: `${fightable.length}|${String(guild.next_attack_possible)}` });
  const overview = usePolled("guild_overview", 0, { args: { minMembers: 3 } });
  // The program's own reading of where the character stands, asked again when the roster changes.
  const standing = (usePolled("guild_standing", 0, { asksAgainOn: members.map((m) => `${m.name ?? ""}:${m.guild_rank ?? ""}`).join("|") }).reply ?? null);
  const adviceReload = advice.reload;
  const refreshTargets = () => {
    send("GuildGetFightableTargets");
    setTimeout(adviceReload, 2_500);
  };
  const declare = (name: string) => {
    if (!rights.officer) return;
    void ask(`${t("Declare a guild battle against")} ${mask(name, "guild")}?`).then((yes) => yes && send("GuildAttack", { guild: name }));
  };
  const sendInvite = (name: string) => {
    const trimmed = name.trim();
    if (trimmed === "" || !rights.officer) return false;
    send("GuildInvitePlayer", { name: trimmed });
    addToast(`${t("Invite")} ${trimmed}`, "info");
    return true;
  };
  const runByHand = async (was: string, label: string) => {
    if (index === null || byHand.running !== null) return;
    setByHand({ running: was, text: "" });
    try {
      const reply = await callCommand("guild_action", { index, was });
      setByHand({ running: null, text: String(reply ?? "") });
    } catch (error) {
      setByHand({ running: null, text: `${t(label)}: ${errorText(error)}` });
    }
  };
  const attacking = guild.attacking ?? null;
  const defending = guild.defending ?? null;
  const messages = guild.chat ?? [];
  const chatBox = useRef<HTMLDivElement | null>(null);
  // The chat's own box scrolls to its newest line; scrolling the line into view would move the
  // whole page down to the chat as well.
  useEffect(() => {
    const box = chatBox.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [messages.length]);
  const adviceReply = advice.reply ?? null;
  const portal = guild.portal ?? {};

  return (
    <Page
      id="guild"
      title={t("Guild")}
      subtitle={`${formatNumber(members.length)} ${t("members")} · ${t("Rank")} #${guild.rank != null ? formatNumber(guild.rank) : "-"}`}
      extra={
        <>
          <button type="button" onClick={() => send("GuildJoinAttack")}>{t("Join Attack")}</button>
          <button type="button" onClick={() => send("GuildJoinDefense")}>{t("Join Defense")}</button>
          <button type="button" onClick={() => send("GuildPortalBattle")}>{t("Portal")}</button>
          <button type="button" onClick={() => send("GuildPetBattle", { use_mushroom: false })}>{t("Hydra")}</button>
          <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => send("GuildRaid")}>{t("Raid")}</button>
          <button type="button" onClick={() => void guarded("Load a mushroom into the catapult?", "GuildLoadMushrooms")}>{t("Load Mushrooms")}</button>
        </>
      }
    >
      <AllAccountsCard />
      <Card title={t("By hand")}>
        <p>{t("The same four commands the bot sends. Useful when something looks broken: press it and look in the game.")}</p>
        <div className="row">
          {BY_HAND.map(([was, label]) => (
            <button key={was} type="button" disabled={byHand.running !== null} onClick={() => void runByHand(was, label)}>
              {byHand.running === was ? t("Sending...") : t(label)}
            </button>
          ))}
        </div>
        {byHand.text !== "" && <p className="message-line">{byHand.text}</p>}
      </Card>
      <Card
        title={
          <span className="row">
            <GuildCrest name={mask(guild.name, "guild")} colour={guildNameColour(guild.name ?? "")} />
            <span style={{ color: guildNameColour(guild.name ?? "") }}>{mask(guild.name, "guild") || t("Unknown Guild")}</span>
          </span>
        }
      >
        <span>
          {t("Rank")} #{formatNumber(guild.rank)} · {formatNumber(members.length)} {t("members")} · {t("Honor")}: {formatNumber(guild.honor)}
        </span>
        {standing && (
          <p data-standing={standing.rank ?? ""}>
            {t("Your standing")}: {t(STANDING_LABELS[standing.rank ?? ""] ?? "Member")}
            {" · "}
            {standing.may_command === true ? t("may start raids, invite and declare battles") : t("joins the battles others declare")}
          </p>
        )}
        {(guild.description ?? "") !== "" && <p style={{ display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical", overflow: "hidden" }}>{guild.description}</p>}
      </Card>
      <Card title={t("Guild Skills")}>
        <div className="tiles">
          <Tile label={t("Treasure Skill")} value={formatNumber(guild.total_treasure_skill)} hint={`${t("You")}: ${formatNumber(guild.own_treasure_skill)}`} />
          <Tile label={t("Instructor Skill")} value={formatNumber(guild.total_instructor_skill)} hint={`${t("You")}: ${formatNumber(guild.own_instructor_skill)}`} />
        </div>
        <div className="row">
          <button type="button" onClick={() => send("GuildIncreaseSkill", { skill: "Treasure", current: guild.own_treasure_skill ?? 0 })}>{t("Treasure Skill")} +1</button>
          <button type="button" onClick={() => send("GuildIncreaseSkill", { skill: "Instructor", current: guild.own_instructor_skill ?? 0 })}>{t("Instructor Skill")} +1</button>
          <button type="button" onClick={() => send("GuildIncreaseSkill", { skill: "Pet", current: guild.own_pet_lvl ?? 0 })}>{t("Pet Level")} +1</button>
        </div>
        <p className="tile-hint">{t("Paid from your own silver. The guild only counts what everybody has bought.")}</p>
      </Card>
      <Card title={t("Members")} badge={<Badge>{formatNumber(members.length)}</Badge>}>
        {members.length === 0 && <Empty>{t("No member data")}</Empty>}
        {members.map((m, i) => {
          const name = m.name ?? "";
          return (
            <div key={i} className="row" data-member={name} style={m.guild_rank === "Leader" ? { background: "rgba(255,214,10,0.1)" } : undefined}>
              <span>{m.guild_rank === "Leader" ? <Glyph name="crown" /> : <Glyph name="user" />}</span>
              <span style={{ color: guildNameColour(name) }}>{mask(name) || `${t("Member")} ${formatNumber(i + 1)}`}</span>
              <span>{t("Level")} {typeof m.level === "number" ? formatNumber(m.level) : "?"}</span>
              <button type="button" disabled={!rights.leader} title={leaderTitle} onClick={() => send("GuildToggleOfficer", { name })}>{t("Officer")}</button>
              <button type="button" disabled={!rights.leader} title={leaderTitle} onClick={() => void guarded("Hand the guild over to this member? You will not be the leader any more.", "GuildSetLeader", { name })}>{t("Make leader")}</button>
              <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => void guarded("Remove this member from the guild?", "GuildKickPlayer", { name })}>{t("Kick")}</button>
            </div>
          );
        })}
        <div className="row">
          <input placeholder={t("Player name")} value={invite} onChange={(e) => setInvite(e.target.value)} onKeyDown={(e) => e.key === "Enter" && sendInvite(invite) && setInvite("")} />
          <button type="button" disabled={!rights.officer || invite.trim() === ""} title={officerTitle} onClick={() => sendInvite(invite) && setInvite("")}>{t("Invite")}</button>
        </div>
      </Card>
      <Card title={t("Battle Status")}>
        <div className="tiles">
          <Tile label={t("Attack")} value={attacking ? t("Battle Planned") : t("No Battle")} hint={attacking ? countdown(timeMs(attacking.date) ?? 0, now) : ""} />
          <Tile label={t("Defense")} value={defending ? t("Under Attack") : t("Safe")} hint={defending ? countdown(timeMs(defending.date) ?? 0, now) : ""} />
        </div>
        {nextAttack !== null && <span>{t("Next attack possible")}: {countdown(nextAttack, now)}</span>}
      </Card>
      {rights.officer && <Recruits level={level} onInvite={sendInvite} />}
      <Card title={t("Adviser")} testId="adviser">
        <button type="button" onClick={refreshTargets}>{t("Refresh targets")}</button>
        <p className="tile-hint">{t("What to do with the next battle, weighed against what the crawler has actually measured of each guild. A chance with a sample size beside it, never a verdict.")}</p>
        {!adviceReply ? (
          <Empty>{t("Looking…")}</Empty>
        ) : (
          <>
            <div className="panel" style={{ padding: 8, background: adviceReply.next_move === "attack" ? "rgba(48,209,88,0.12)" : adviceReply.next_move === "raid" ? "rgba(255,159,10,0.12)" : undefined }}>
              <p>{adviceReply.reason ?? ""}</p>
              {adviceReply.next_move === "attack" && (adviceReply.target ?? "") !== "" && (
                <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => declare(adviceReply.target ?? "")}>{t("Declare a battle")}</button>
              )}
              {adviceReply.next_move === "raid" && <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => send("GuildRaid")}>{t("Raid")}</button>}
            </div>
            {(adviceReply.suggestions ?? []).map((s) => (
              <div key={s.name ?? ""} className={`row ${s.below_minimum === true ? "dimmed" : ""}`}>
                <span>{mask(s.name, "guild")}</span>
                <span>{s.reason ?? ""}</span>
                <span style={{ color: TONES[winChanceTone(s.win_chance ?? 0)] }}>{formatNumber(Math.round((s.win_chance ?? 0) * 100))}%</span>
                <span>{formatNumber(s.measured_members)}/{formatNumber(s.their_members)}</span>
                <div style={{ width: 80 }}><Bar percent={Math.round((s.confidence ?? 0) * 100)} /></div>
                <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => declare(s.name ?? "")}>{t("Attack")}</button>
              </div>
            ))}
            {(adviceReply.members_to_review ?? []).length > 0 && (
              <div>
                <strong>{t("Members to look at")}</strong>
                {(adviceReply.members_to_review ?? []).slice(0, 8).map((m) => (
                  <div key={m.name ?? ""}>{mask(m.name)}: {m.reason ?? ""}</div>
                ))}
              </div>
            )}
          </>
        )}
      </Card>
      <Card title={t("Declare a battle")}>
        <button type="button" onClick={refreshTargets}>{t("Refresh targets")}</button>
        <p className="tile-hint">{t("Only the leader and officers may declare one. Everybody else joins it from the buttons at the top.")}</p>
        {nextAttack !== null && <span>{countdown(nextAttack, now)}</span>}
        {fightable.length === 0 ? (
          <Empty>{t("No targets loaded yet. Refresh targets asks the game for the list.")}</Empty>
        ) : (
          fightable.map((g) => (
            <div key={g.name ?? ""} className="row" data-target={g.name ?? ""}>
              <span style={{ color: guildNameColour(g.name ?? "") }}>{mask(g.name, "guild")}</span>
              <span>
                {t("Rank")} #{formatNumber(g.rank)} · {formatNumber(g.number_of_members)} {t("members")} · {t("Level")} ⌀ {formatNumber(Math.round(g.members_average_level ?? 0))} · ↑{formatNumber(g.members_max_level)}
              </span>
              <button type="button" disabled={!rights.officer} title={officerTitle} onClick={() => declare(g.name ?? "")}>{t("Attack")}</button>
            </div>
          ))
        )}
        <div className="row">
          <input placeholder={t("Guild name")} value={target} onChange={(e) => setTarget(e.target.value)} />
          <button type="button" disabled={!rights.officer || target.trim() === ""} title={officerTitle} onClick={() => declare(target.trim())}>{t("Attack")}</button>
        </div>
      </Card>
      <Card title={t("Guild Pet & Portal")}>
        <div className="tiles">
          <Tile label={t("Pet Level")} value={formatNumber(guild.own_pet_lvl)} />
          <Tile label={t("Pet Max")} value={formatNumber(guild.pet_max_lvl)} />
          <Tile label={t("Portal Bonus")} value={`${formatNumber(portal.damage_bonus)}%`} />
          <Tile label={t("Portal HP")} value={`${formatNumber(portal.life_percentage)}%`} />
          <Tile label={t("Raids Completed")} value={formatNumber(guild.finished_raids)} />
        </div>
      </Card>
      <Card title={t("Guild Chat")} badge={messages.length > 0 ? <Badge>{formatNumber(messages.length)}</Badge> : undefined}>
        <div className="rows" ref={chatBox} data-chat style={{ maxHeight: 260, overflow: "auto" }}>
          {messages.length === 0 ? <Empty>{t("No chat messages. Send a message below to start chatting!")}</Empty> : <Messages messages={messages} />}
        </div>
        <div className="row">
          <input
            placeholder={t("Type a message...")}
            maxLength={200}
            value={chat}
            onChange={(e) => setChat(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && chat.trim() !== "") {
                send("GuildSendChat", { message: chat.trim() });
                setChat("");
              }
            }}
          />
          <button type="button" disabled={chat.trim() === ""} onClick={() => { send("GuildSendChat", { message: chat.trim() }); setChat(""); }}>{t("Send")}</button>
        </div>
      </Card>
      <OtherGuilds overview={overview.reply ?? []} ownGuild={guild.name ?? ""} />
      {(guild.whispers ?? []).length > 0 && (
        <Card title={t("Whispers")}>
          <Messages messages={guild.whispers ?? []} />
        </Card>
      )}
    </Page>
  );
}

function Messages({ messages }: { messages: readonly ChatLine[] }) {
  const mask = useMask();
  return (
    <>
      {messages.map((m, i) => (
        <div key={i} className="row">
          <span className="tile-hint">{formatDateTime(m.time)}</span>
          <strong style={{ color: guildNameColour(m.user ?? "") }}>{mask(m.user)}:</strong>
          <span>{m.message ?? ""}</span>
        </div>
      ))}
    </>
  );
}

function Recruits({ level, onInvite }: { level: number; onInvite: (name: string) => boolean }) {
  const t = useT();
  const mask = useMask();
  const [filtered, setFiltered] = useState(false);
  const [invited, setInvited] = useState<Set<string>>(new Set());
  const range = filtered ? nearLevel(level) : { minLevel: 0, maxLevel: 0 };
  const recruits = usePolled("guild_recruits", 0, { clearOnFailure: true, args: { ...range, limit: 40 } });
  const players = recruits.reply === undefined && recruits.error === "" ? null : (recruits.reply ?? []);
  return (
    <Card title={t("Who to invite")} testId="recruits">
      <div className="row">
        <button type="button" onClick={() => setFiltered(!filtered)}>{filtered ? t("Any level") : t("Near our level")}</button>
        <button type="button" onClick={recruits.reload}>{t("Refresh")}</button>
      </div>
      <p className="tile-hint">{t("Players the crawler has seen on this server who were in no guild at the time. Strongest first. It costs no requests: this is the pool the scrapbook hunt already fills.")}</p>
      {players === null ? (
        <Empty>{t("Looking…")}</Empty>
      ) : players.length === 0 ? (
        <Empty>{t("Nobody without a guild in the pool yet. The crawler fills this as it goes.")}</Empty>
      ) : (
        players.map((p) => {
          const name = p.name ?? "";
          return (
            <div key={name} className="row">
              <span>{mask(name)}</span>
              <span>Lv. {formatNumber(p.level)}{(p.stats ?? 0) > 0 && ` · ${formatNumber(p.stats)}`}</span>
              <span>{t("Last seen")} {formatDateTime((p.last_seen ?? 0) * 1000)}</span>
              <button type="button" disabled={invited.has(name)} onClick={() => onInvite(name) && setInvited(new Set([...invited, name]))}>
                {invited.has(name) ? t("Invited") : t("Invite")}
              </button>
            </div>
          );
        })
      )}
    </Card>
  );
}

function OtherGuilds({ overview, ownGuild }: { overview: ReadonlyArray<ReplyRow<"guild_overview">>; ownGuild: string }) {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const [selected, setSelected] = useState<string | null>(null);
  const [members, setMembers] = useState<ReadonlyArray<ReplyRow<"guild_members">>>([]);
  useEffect(() => {
    setMembers([]);
    if (selected === null || index === null) return;
    let current = true;
    callCommandList("guild_members", { index, guild: selected }).then(
      (rows) => current && setMembers(rows),
      () => current && setMembers([]),
    );
    return () => {
      current = false;
    };
  }, [selected, index]);
  if (overview.length === 0) return null;
  return (
    <Card title={t("Other guilds on this server")}>
      <p className="tile-hint">{t("Put together from the players the scrapbook crawler has already looked up, so it costs no extra requests. Every number is over the members we have actually seen, which is never the whole guild.")}</p>
      <table className="grid">
        <thead>
          <tr>
            <th>{t("Guild")}</th>
            <th>{t("Seen")}</th>
            <th>{t("Avg. attributes")}</th>
            <th>{t("Avg. level")}</th>
            <th>{t("Strongest seen")}</th>
          </tr>
        </thead>
        <tbody>
          {overview.map((g) => {
            const name = g.name ?? "";
            return (
              <tr key={name} onClick={() => setSelected(selected === name ? null : name)} className={selected === name ? "highlight" : undefined}>
                <td style={{ color: guildNameColour(name) }}>{mask(name, "guild")}</td>
                <td>
                  {formatNumber(g.known_members)}
                  {(g.measured_members ?? 0) < (g.known_members ?? 0) && ` (${formatNumber(g.measured_members)} ${t("measured")})`}
                </td>
                <td>{formatNumber(Math.round(g.average_stats ?? 0))}</td>
                <td>{formatNumber(Math.round(g.average_level ?? 0))}</td>
                <td>{(g.strongest ?? "") !== "" ? mask(g.strongest) : "-"}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {selected !== null && (
        <div>
          <strong>
            {mask(selected, "guild")}: {formatNumber(members.length)} {t("members seen")}
          </strong>
          {members.length === 0 ? (
            <Empty>{t("Nobody from this guild is in the pool yet.")}</Empty>
          ) : (
            <div className="row">
              {members.map((m, i) => (
                <span key={i} className="badge" title={`Level ${formatNumber(m[1])} · ${formatNumber(m[2])} attributes`}>{mask(m[0])}</span>
              ))}
            </div>
          )}
          {ownGuild !== "" && selected !== ownGuild && <GuildMatchup ours={ownGuild} theirs={selected} />}
        </div>
      )}
    </Card>
  );
}

/** Our guild's measurement beside the picked one's, both from the crawled pool. */
function GuildMatchup({ ours, theirs }: { ours: string; theirs: string }) {
  const t = useT();
  const mask = useMask();
  const index = useSelected();
  const [shown, setShown] = useState<{ matchup: Matchup | null; error: string } | null>(null);
  useEffect(() => {
    setShown(null);
    if (index === null) return;
    let current = true;
    callCommand("guild_matchup", { index, ours, theirs }).then(
      (reply) => current && setShown({ matchup: parseMatchup(reply), error: "" }),
      (error: unknown) => current && setShown({ matchup: null, error: errorText(error) }),
    );
    return () => {
      current = false;
    };
  }, [index, ours, theirs]);
  const matchup = shown?.matchup;
  const figures: ReadonlyArray<readonly [string, (side: Matchup["ours"]) => string]> = [
    ["Seen", (s) => `${formatNumber(s.knownMembers)} (${formatNumber(s.measuredMembers)} ${t("measured")})`],
    ["Avg. attributes", (s) => formatNumber(s.averageStats)],
    ["Avg. level", (s) => formatNumber(s.averageLevel)],
    ["Top level", (s) => formatNumber(s.topLevel)],
  ];
  return (
    <div data-matchup="">
      <strong>
        {t("Our guild against")} {mask(theirs, "guild")}
      </strong>
      {shown === null ? (
        <Empty>{t("Looking…")}</Empty>
      ) : shown.error !== "" ? (
        <div className="warning-box">{shown.error}</div>
      ) : !matchup ? (
        <Empty>{t("Not enough known about these guilds")}</Empty>
      ) : (
        <>
          <table className="grid">
            <thead>
              <tr>
                <th />
                <th style={{ color: guildNameColour(matchup.ours.name) }}>{mask(matchup.ours.name, "guild")}</th>
                <th style={{ color: guildNameColour(matchup.theirs.name) }}>{mask(matchup.theirs.name, "guild")}</th>
              </tr>
            </thead>
            <tbody>
              {figures.map(([label, figure]) => (
                <tr key={label}>
                  <td>{t(label)}</td>
                  <td>{figure(matchup.ours)}</td>
                  <td>{figure(matchup.theirs)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p data-ratio="">
            {t("Strength ratio")}: {fixedNumber(matchup.strengthRatio, 2)} · {t("Sample")}: {formatNumber(matchup.sample)}
          </p>
          <p className="tile-hint">{t("Their measured members' average attributes over ours: above 1 they are stronger. The sample is the smaller count of measured members.")}</p>
        </>
      )}
    </div>
  );
}

/** The guild's crest: the game's guild picture, or the name's first letter on a shield in the name's colour. */
function GuildCrest({ name, colour }: { name: string; colour: string }) {
  const letter = [...name.trim()][0]?.toUpperCase() ?? "?";
  return (
    <span className="crest" style={{ borderColor: colour, color: colour }} data-crest={letter}>
      <Art path="ui/sprites_guild_icon" fallback={letter} size={28} />
    </span>
  );
}
