// Earlier updates of the program, newest first.

export interface UpdateEntry {
  versie: string;
  nl: readonly string[];
  en: readonly string[];
}

export const UPDATE_HISTORY: readonly UpdateEntry[] = [
  {
    versie: "1.0.1",
    nl: [
      "De installer downloadt zelf niets meer van internet tijdens het installeren.",
      "Nieuw: een portable versie zonder installatie.",
    ],
    en: ["The installer no longer downloads anything during installation.", "New: a portable version that needs no installation."],
  },
  {
    versie: "0.1.0",
    nl: [
      "Zie in een zonnewiel wat je schijf vult en zoom in op elke map.",
      "Verplaats mappen en bestanden via de opruimlijst naar de prullenbak.",
      "Ongedaan maken zet ze direct terug.",
    ],
    en: [
      "See what fills your drive in a sunburst and zoom into any folder.",
      "Move folders and files to the Recycle Bin via the cleanup list.",
      "Undo puts them straight back.",
    ],
  },
];
