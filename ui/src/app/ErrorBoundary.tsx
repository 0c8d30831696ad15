import { Component, type ReactNode } from "react";
import { translate } from "../lib/text/i18n";
import { preferencesStore } from "../lib/state/preferences";

interface ErrorBoundaryState {
  error: Error | null;
}

// An error thrown while drawing replaces the tree below with a notice and a way to draw it again.
export class ErrorBoundary extends Component<{ children: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const t = (key: string) => translate(preferencesStore.getState().language, key);
    return (
      <div className="error-boundary panel" role="alert">
        <h2>{t("Something went wrong")}</h2>
        <p>{error.message || t("An unexpected error occurred.")}</p>
        <button type="button" onClick={() => this.setState({ error: null })}>
          {t("Try Again")}
        </button>
      </div>
    );
  }
}
