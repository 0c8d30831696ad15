// The page's one set of profile actions over the page's state parts and storage.
import { createProfiles } from "../../lib/settings/profiles";

export const profiles = createProfiles();
