// Prints the reference generator's scheme roles for each request read from standard input:
// [{"seed": <ARGB int>, "variant": "tonalSpot"|"fidelity"|"monochrome", "dark": bool, "contrast": number}]
import { readFileSync } from 'node:fs';
import {
  Hct, MaterialDynamicColors as M, SchemeFidelity, SchemeMonochrome, SchemeTonalSpot,
} from '@material/material-color-utilities';

const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'surface', 'surfaceDim', 'surfaceBright', 'surfaceContainerLowest', 'surfaceContainerLow',
  'surfaceContainer', 'surfaceContainerHigh', 'surfaceContainerHighest', 'onSurface',
  'surfaceVariant', 'onSurfaceVariant', 'inverseSurface', 'inverseOnSurface', 'outline',
  'outlineVariant', 'shadow', 'scrim', 'surfaceTint', 'error', 'onError', 'errorContainer',
  'onErrorContainer',
];
const makers = { tonalSpot: SchemeTonalSpot, fidelity: SchemeFidelity, monochrome: SchemeMonochrome };

const requests = JSON.parse(readFileSync(0, 'utf8'));
const out = requests.map(({ seed, variant, dark, contrast }) => {
  const scheme = new makers[variant](Hct.fromInt(seed >>> 0), dark, contrast);
  const result = {};
  for (const role of roles) result[role] = M[role].getArgb(scheme) >>> 0;
  return result;
});
process.stdout.write(JSON.stringify(out));
