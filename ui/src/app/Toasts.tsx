import { useAppStore } from "../lib/state/store";

const TOAST_MARK = { success: "✓", error: "✕", info: "ℹ" } as const;

export function Toasts() {
  const toasts = useAppStore((s) => s.toasts);
  const removeToast = useAppStore((s) => s.removeToast);
  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast-${toast.type}`} data-kind={toast.type}>
          <span className="toast-mark">{TOAST_MARK[toast.type]}</span>
          <span className="toast-text">{toast.message}</span>
          <button type="button" aria-label="Close" onClick={() => removeToast(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
