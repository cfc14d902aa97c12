// The header's account button.
export function AccountButton() {
  return null;
}
