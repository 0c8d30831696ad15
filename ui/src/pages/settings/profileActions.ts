// The page's one set of profile actions over the application store and the page's storage.
import { createProfiles } from "../../lib/settings/profiles";

export const profiles = createProfiles();
