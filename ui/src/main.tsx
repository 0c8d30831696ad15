import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { reportReady } from "./lib/commands";
import { installEventReceiver } from "./lib/events";
import "./styles.css";

installEventReceiver();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
void reportReady();
