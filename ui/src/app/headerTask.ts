// The header's task line: the bot's own task, unless the bot only waits while the character is
// busy with an action of its own (a quest, the city guard), which the Overview shows too.

const RESTING = /idle|waiting|no tasks|all tasks done/i;

export function headerTask(task: string | undefined, tavernAction: unknown): string | undefined {
  if (!task) return undefined;
  if (RESTING.test(task) && typeof tavernAction === "string" && tavernAction !== "" && tavernAction !== "Idle")
    return tavernAction;
  return task;
}
