// Numbers and names as the page writes them.

// The shortest decimal that reads back as this float.
export function floatText(value) {
  for (let digits = 1; digits <= 9; digits++) {
    const text = String(Number(value.toPrecision(digits)));
    if (Math.fround(Number(text)) === value) return text;
  }
  return String(value);
}

// Levels with their sign, as the command-line tools print them.
export function signed(value, digits) {
  const text = value.toFixed(digits);
  return value > 0 && Number(text) !== 0 ? "+" + text : text;
}

export function lufs(value) {
  return value == null ? "-inf LUFS" : signed(value, 1) + " LUFS";
}

export function dbfs(value) {
  return value == null ? "-inf dBFS" : signed(value, 2) + " dBFS";
}

export function megabytes(bytes) {
  return (bytes / (1024 * 1024)).toFixed(1) + " MB";
}

export function stem(fileName) {
  return fileName.replace(/\.[^.]*$/, "");
}
