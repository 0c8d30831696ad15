import { useEffect, useState } from "react";
import { callCommand } from "./lib/commands";

export function App() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    callCommand<string>("get_app_version")
      .then(setVersion)
      .catch((e: Error) => setError(e.message));
  }, []);

  return (
    <main className="frame">
      <h1 className="product">Tovik SF</h1>
      <p className="version" data-version={version ?? ""}>
        {version ? `Version ${version}` : error ?? "…"}
      </p>
    </main>
  );
}
