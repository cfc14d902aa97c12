export const HEADER_HEIGHT_PX = 56;
