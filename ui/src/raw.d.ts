// Text files imported whole (Vite's "?raw" suffix).
declare module "*?raw" {
  const text: string;
  export default text;
}

// Pictures shipped with the interface, imported as their built address.
declare module "*.webp" {
  const url: string;
  export default url;
}
