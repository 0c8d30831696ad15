import { useToasts } from "../lib/state/toasts";

const TOAST_MARK = { success: "✓", error: "✕", info: "ℹ" } as const;

export function Toasts() {
  const toasts = useToasts((s) => s.toasts);
  const removeToast = useToasts((s) => s.removeToast);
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
