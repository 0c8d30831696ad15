import { describe, expect, it } from "vitest";
import { headerTask } from "./headerTask";

describe("the header's task line", () => {
  it.each<[string | undefined, unknown, string | undefined]>([
    ["All tasks done - waiting", "Quest", "Quest"],
    ["All tasks done - waiting", "Idle", "All tasks done - waiting"],
    ["Fighting in the arena", "Quest", "Fighting in the arena"],
    ["Waiting", undefined, "Waiting"],
    [undefined, "Quest", undefined],
  ])("%s with the action %s reads %s", (task, action, shown) => {
    expect(headerTask(task, action)).toBe(shown);
  });
});
