// The account modal, loaded on demand by the root layout.
export default function AuthModal() {
  return null;
}
