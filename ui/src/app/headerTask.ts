// The header's task line is the store's one task text for a character (selectTask).
export { taskLine as headerTask } from "../lib/state/serverData";
