import { usePreferences } from "../lib/state/preferences";
import { toastLine, useToasts } from "../lib/state/toasts";

const TOAST_MARK = { success: "✓", error: "✕", info: "ℹ" } as const;

export function Toasts() {
  const toasts = useToasts((s) => s.toasts);
  const removeToast = useToasts((s) => s.removeToast);
  const language = usePreferences((s) => s.language);
  const anonymous = usePreferences((s) => s.anonymousMode);
  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((toast) => (
        <div key={toast.id} className={`toast toast-${toast.type}`} data-kind={toast.type}>
          <span className="toast-mark">{TOAST_MARK[toast.type]}</span>
          <span className="toast-text">{toast.template !== undefined ? toastLine({ ...toast, message: toast.template }, language, anonymous) : toast.message}</span>
          {toast.action && (
            <button type="button" className="toast-action" onClick={() => {
              removeToast(toast.id);
              toast.action!.run();
            }}>
              {toast.action.label}
            </button>
          )}
          <button type="button" aria-label="Close" onClick={() => removeToast(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
