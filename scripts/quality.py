"""Measures the picture quality and the geometry that README.md states. Run it as scripts/quality.

Each photograph is cropped at its centre to a size that the factor divides into even sides,
converted to full-range Y'CbCr 4:2:0 with each chroma sample at the centre of its four luma
samples, and shrunk plane by plane with ffmpeg's bicubic filter. That input, clean and after a
coder at a low quality, is upscaled with ffmpeg's bicubic and Lanczos-3 filters and with
morza-host, and the luma of each result is compared with the photograph's.
"""

import concurrent.futures
import functools
import os
import subprocess
import sys
import tempfile

import numpy as np
import skimage
from PIL import Image

PHOTO_DIR = os.path.join(os.path.dirname(skimage.__file__), "data")
# The real photographs that python3-skimage ships without loss: an astronaut, brick, a cameraman,
# cells under a microscope, a cat, a cup of coffee, coins, grass, gravel, stained tissue, the moon
# and a motorcycle.
PHOTOS = ["astronaut", "brick", "camera", "cell", "chelsea", "coffee", "coins", "grass", "gravel",
          "ihc", "moon", "motorcycle_left"]
FACTORS = [("2", 2, 1), ("3", 3, 1), ("3/2", 3, 2)]  # The name, numerator and denominator.
FILTERS = [("bicubic", "bicubic"), ("Lanczos-3", "lanczos")]  # With ffmpeg's names.
MORZA = [
  ("morza, plain network (`--mode manual --level 10`)", ["--mode", "manual", "--level", "10"]),
  ("morza, smoothing network (`--mode manual --level 30`)", ["--mode", "manual", "--level", "30"]),
  ("morza, auto mode (`--mode auto`)", ["--mode", "auto"]),
]
METHODS = [name for name, _ in FILTERS + MORZA]
_, SMOOTHING, AUTO = (name for name, _ in MORZA)
JPEG_QSCALE = 20  # ffmpeg's JPEG scale runs from 2, the best, to 31. At 20 the 8 x 8 blocks show.
H264_QP = 40
SOURCES = {
  "clean": "clean",
  "JPEG": f"coded as JPEG (ffmpeg `-q:v {JPEG_QSCALE}`)",
  "H.264": f"coded as H.264 (x264 `-qp {H264_QP}`)",
}
# Auto mode decides after its first three frames, so each input is a still clip of this many
# frames, of which the last is measured.
FRAMES = 4
FRAME_TAG = b"FRAME\n"
SMALLEST_ASSESSED = 256  # The assessment rates no input narrower or lower than this.
LEVELS = [0, 5, 10, 20, 30, 40]  # Where the offsets are measured.
BORDER = 16  # Output pixels at each edge that the offsets leave out.
WORKERS = 4


def run(command, stdin=None):
  result = subprocess.run(command, input=stdin, capture_output=True, check=False)
  if result.returncode:
    sys.exit(f"{' '.join(command)} failed:\n{result.stderr.decode(errors='replace')}")
  return result.stdout


class Picture:
  """Three planes of 8-bit samples: Y' at full size, Cb and Cr at half size either way."""

  def __init__(self, y, u, v):
    self.y, self.u, self.v = y, u, v

  @property
  def size(self):
    return self.y.shape[1], self.y.shape[0]

  def planes(self):
    return [self.y, self.u, self.v]

  def raw(self):
    return b"".join(plane.tobytes() for plane in self.planes())


def from_raw(data, width, height):
  y = np.frombuffer(data, np.uint8, width * height).reshape(height, width)
  u, v = np.frombuffer(data, np.uint8, width * height // 2, width * height).reshape(
    2, height // 2, width // 2)
  return Picture(y, u, v)


def load_photo(name):
  image = Image.open(os.path.join(PHOTO_DIR, name + ".png")).convert("RGB").convert("YCbCr")
  return np.asarray(image).astype(np.float64)


def crop(photo, step):
  """The centre of the photograph in 4:2:0, each side a multiple of step."""
  height, width = (side - side % step for side in photo.shape[:2])
  top, left = (photo.shape[0] - height) // 2, (photo.shape[1] - width) // 2
  photo = photo[top:top + height, left:left + width]
  quarter = photo.reshape(height // 2, 2, width // 2, 2, 3).mean(axis=(1, 3))
  to_bytes = lambda plane: np.clip(np.rint(plane), 0, 255).astype(np.uint8)
  return Picture(to_bytes(photo[..., 0]), to_bytes(quarter[..., 1]), to_bytes(quarter[..., 2]))


def scale_plane(plane, width, height, flags):
  """Resizes one plane with ffmpeg, as a grey picture, so that no chroma siting is assumed."""
  out = run(["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "gray", "-s",
             f"{plane.shape[1]}x{plane.shape[0]}", "-i", "-", "-vf",
             f"scale={width}:{height}:flags={flags}+accurate_rnd", "-f", "rawvideo", "-"],
            plane.tobytes())
  return np.frombuffer(out, np.uint8).reshape(height, width)


def resize(picture, width, height, flags):
  return Picture(scale_plane(picture.y, width, height, flags),
                 *(scale_plane(plane, width // 2, height // 2, flags)
                   for plane in (picture.u, picture.v)))


def code(picture, codec, work):
  """The picture after a round trip through the coder."""
  width, height = picture.size
  path = os.path.join(work, "coded.jpg" if codec == "JPEG" else "coded.mkv")
  options = (["-c:v", "mjpeg", "-q:v", str(JPEG_QSCALE)] if codec == "JPEG" else
             ["-c:v", "libx264", "-qp", str(H264_QP), "-preset", "medium"])
  # yuvj420p is full-range 4:2:0, as the samples are.
  run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuvj420p", "-s",
       f"{width}x{height}", "-i", "-", *options, path], picture.raw())
  return from_raw(run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                       "yuvj420p", "-"]), width, height)


def morza(host, picture, factor, options, work):
  """The last frame that morza-host makes of a still clip of the picture."""
  width, height = picture.size
  source, target = os.path.join(work, "in.y4m"), os.path.join(work, "out.y4m")
  with open(source, "wb") as file:
    file.write(f"YUV4MPEG2 W{width} H{height} F25:1 Ip A1:1 C420jpeg\n".encode())
    file.write((FRAME_TAG + picture.raw()) * FRAMES)
  run([host, "--scale", factor, *options, source, target])
  with open(target, "rb") as file:
    tags = file.readline().split()
    out_width, out_height = (int(tag[1:]) for tag in tags if tag[:1] in (b"W", b"H"))
    data = file.read()
  frame = len(FRAME_TAG) + out_width * out_height * 3 // 2
  if len(data) != FRAMES * frame:
    sys.exit(f"morza-host wrote {len(data)} bytes of frames, not {FRAMES * frame}")
  return from_raw(data[len(data) - frame + len(FRAME_TAG):], out_width, out_height)


def psnr(reference, plane):
  error = np.mean((reference.astype(np.float64) - plane) ** 2)
  return 10 * np.log10(255 ** 2 / error)


def fine_detail(original, plane, num, denom):
  """How much of the photograph's finest detail that the input still holds the upscale gives
  back, in %: the part of it in phase with the photograph, at the spatial frequencies from 3/4 of
  the highest one of the input up to that one, across or down."""
  height, width = original.shape
  window = np.outer(np.hanning(height), np.hanning(width))
  spectrum = lambda samples: np.fft.fft2((samples - samples.mean()) * window)
  reference, upscaled = spectrum(original.astype(np.float64)), spectrum(plane.astype(np.float64))
  highest = 0.5 * denom / num  # In cycles per output pixel.
  frequency = np.maximum(np.abs(np.fft.fftfreq(height))[:, None],
                         np.abs(np.fft.fftfreq(width))[None, :])
  band = (frequency >= 0.75 * highest) & (frequency < highest)
  return 100 * (np.real(np.sum(upscaled[band] * np.conj(reference[band]))) /
                np.sum(np.abs(reference[band]) ** 2))


def offset(reference, plane, border, blur):
  """How far right and down of the reference the plane's content sits, in its own samples.

  That is the shift of the reference that leaves the least squared difference inside the
  border, found by Gauss-Newton steps, shifting the reference through its spectrum. Both are
  first blurred by a Gaussian of the given width in samples. The blur keeps the coarse content,
  where the upscales agree, and drops the fine detail that a network adds, which would otherwise
  pull the fit about at high gains.
  """
  ky = 2j * np.pi * np.fft.fftfreq(reference.shape[0])[:, None]
  kx = 2j * np.pi * np.fft.fftfreq(reference.shape[1])[None, :]
  gaussian = np.exp(blur ** 2 / 2 * (kx ** 2 + ky ** 2))  # k is imaginary, so this falls off.
  spectrum = np.fft.fft2(reference.astype(np.float64)) * gaussian
  inner = (slice(border, -border), slice(border, -border))
  target = np.real(np.fft.ifft2(np.fft.fft2(plane.astype(np.float64)) * gaussian))[inner].ravel()
  shift = np.zeros(2)
  for _ in range(20):
    moved = spectrum * np.exp(-kx * shift[0] - ky * shift[1])
    value, dx, dy = (np.real(np.fft.ifft2(part))[inner].ravel()
                     for part in (moved, -kx * moved, -ky * moved))
    step = np.linalg.lstsq(np.stack([dx, dy], axis=1), target - value, rcond=None)[0]
    shift += step
    if np.abs(step).max() < 1e-4:
      return shift
  sys.exit("The offset of an upscale did not settle")


def measure(host, name):
  """Everything that is measured of one photograph, by factor."""
  photo = load_photo(name)
  results = {}
  with tempfile.TemporaryDirectory() as work:
    for factor, num, denom in FACTORS:
      original = crop(photo, 2 * num)
      width, height = original.size
      small = resize(original, width * denom // num, height * denom // num, "bicubic")
      result = results[factor] = {
        "assessed": min(small.size) >= SMALLEST_ASSESSED,
        "coloured": bool(np.ptp(original.u) or np.ptp(original.v)),
      }
      for source in SOURCES:
        picture = small if source == "clean" else code(small, source, work)
        outputs = {name: scale_plane(picture.y, width, height, flags) for name, flags in FILTERS}
        outputs.update((name, morza(host, picture, factor, options, work).y)
                       for name, options in MORZA)
        for method, luma in outputs.items():
          result[source, method] = psnr(original.y, luma)
          if source == "clean":
            result["detail", method] = fine_detail(original.y, luma, num, denom)
        if source == "clean":
          result["smoothed"] = np.array_equal(outputs[AUTO], outputs[SMOOTHING])

      # Against ffmpeg's bicubic upscale, which is centred on the input's pixels.
      centred = resize(small, width, height, "bicubic")
      blur = num / denom  # One input pixel.
      outputs = {level: morza(host, small, factor, ["--mode", "manual", "--level", str(level)],
                              work) for level in LEVELS}
      for level, out in outputs.items():
        result["luma", level] = offset(centred.y, out.y, BORDER, blur)
      result["same chroma"] = all(np.array_equal(out.u, outputs[0].u) and
                                  np.array_equal(out.v, outputs[0].v) for out in outputs.values())
      if result["coloured"]:  # Flat chroma has no offset.
        # A chroma sample spans two output pixels.
        result["chroma"] = np.mean([2 * offset(reference, plane, BORDER // 2, blur)
                                    for reference, plane in ((centred.u, outputs[0].u),
                                                             (centred.v, outputs[0].v))], axis=0)
  return results


def number(value, digits):
  return f"{value:.{digits}f}".replace(f"-{0:.{digits}f}", f"{0:.{digits}f}")


def table(title, columns, rows, digits):
  """A Markdown table whose cells are numbers, or pairs of them."""
  cell = lambda value: (number(value, digits) if np.ndim(value) == 0 else
                        ", ".join(number(part, digits) for part in value))
  lines = [f"| {title} | " + " | ".join(columns) + " |", "|---" * (len(columns) + 1) + "|"]
  lines += [f"| {name} | " + " | ".join(map(cell, values)) + " |" for name, values in rows]
  return "\n".join(lines) + "\n"


def report(results):
  def mean(factor, key, photos=results):
    return np.mean([photo[factor][key] for photo in photos], axis=0)

  columns = [f"by {factor}" for factor, _, _ in FACTORS]
  print(f"Mean luma PSNR in dB of {len(results)} photographs from python3-skimage "
        f"{skimage.__version__} ({', '.join(PHOTOS)}):\n")
  for source, title in SOURCES.items():
    print(table(title, columns, [(method, [mean(f, (source, method)) for f, _, _ in FACTORS])
                                 for method in METHODS], 2))
  for factor, _, _ in FACTORS:
    assessed = sum(photo[factor]["assessed"] for photo in results)
    smoothed = sum(photo[factor]["smoothed"] for photo in results)
    print(f"By {factor}, {assessed} of the {len(results)} inputs are at least "
          f"{SMALLEST_ASSESSED} x {SMALLEST_ASSESSED}, and auto mode took the smoothing network on "
          f"{smoothed} of the clean ones.")

  print("\nFinest detail of the clean upscales: the part of the photograph's luma from 3/4 of the "
        "input's highest spatial frequency up to it, across or down, that the upscale gives back "
        "in phase, in %:\n")
  print(table("clean", columns, [(method, [mean(f, ("detail", method)) for f, _, _ in FACTORS])
                                 for method in METHODS], 1))

  coloured = [photo for photo in results if photo["2"]["coloured"]]
  same = all(photo[f]["same chroma"] for photo in results for f, _, _ in FACTORS)
  print("Offsets (x, y) in output pixels of the clean upscales from ffmpeg's bicubic upscale, "
        "which is centred on the input's pixels, with +x right and +y down: the mean of all "
        f"photographs for the luma, and of the {len(coloured)} coloured ones for the chroma, "
        f"which is {'the same' if same else 'not the same'} at every level:\n")
  print(table("`--mode manual`", columns,
              [(f"luma, `--level {level}`", [mean(f, ("luma", level)) for f, _, _ in FACTORS])
               for level in LEVELS] +
              [("chroma, every level", [mean(f, "chroma", coloured) for f, _, _ in FACTORS])], 2))


def main():
  host = os.path.abspath(sys.argv[1])
  with concurrent.futures.ProcessPoolExecutor(WORKERS) as pool:
    report(list(pool.map(functools.partial(measure, host), PHOTOS)))


if __name__ == "__main__":
  main()
