import { useEffect, useState } from "react";
import { appVersion } from "../lib/transport/outside";

/** The program's version once the shell answered; null before and when it cannot say. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    appVersion().then(
      (v) => current && setVersion(v),
      () => {},
    );
    return () => {
      current = false;
    };
  }, []);
  return version;
}
