// Text files imported whole (Vite's "?raw" suffix).
declare module "*?raw" {
  const text: string;
  export default text;
}
