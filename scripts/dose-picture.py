#!/usr/bin/python3
"""Draws a dose over a phantom's density, both MetaImages on one grid (as
phantom-export --quantity density and phantom-dose --mha write them), as
the axial plane of the largest dose in tissue: density in grey (0 to 2
g/cm3), the dose above a tenth of the largest in tissue as a colour wash
from blue to red, four pixels a voxel. Voxels of air (below 0.05 g/cm3),
whose few deposits make a large and noisy dose, are left grey, the patient's right on the left and the front at the top
(the image's rows and columns as the CT has them).

    dose-picture.py DENSITY.mha DOSE.mha OUT.png
"""
import sys

import numpy
from PIL import Image


AIR_BELOW = 0.05  # g/cm3


def read_metaimage(path):
    with open(path, "rb") as file:
        data = file.read()
    end = data.index(b"ElementDataFile = LOCAL\n") + len(b"ElementDataFile = LOCAL\n")
    header = dict(line.split(" = ", 1) for line in data[:end].decode().splitlines())
    size = [int(v) for v in header["DimSize"].split()]
    types = {"MET_FLOAT": numpy.float32, "MET_USHORT": numpy.uint16, "MET_UCHAR": numpy.uint8}
    values = numpy.frombuffer(data[end:], dtype=types[header["ElementType"]])
    return values.reshape(size[2], size[1], size[0]).astype(numpy.float64)


def colour_wash(fraction):
    """Blue through green and yellow to red for 0..1."""
    stops = numpy.array([[0, 0, 255], [0, 255, 255], [0, 255, 0], [255, 255, 0], [255, 0, 0]],
                        dtype=numpy.float64)
    place = numpy.clip(fraction, 0, 1) * (len(stops) - 1)
    low = numpy.minimum(place.astype(int), len(stops) - 2)
    weight = (place - low)[..., None]
    return stops[low] * (1 - weight) + stops[low + 1] * weight


def main(density_path, dose_path, out_path):
    density = read_metaimage(density_path)
    dose = read_metaimage(dose_path)
    if density.shape != dose.shape:
        sys.exit(f"dose-picture: {dose_path} has {dose.shape[::-1]} voxels, "
                 f"{density_path} {density.shape[::-1]}")
    dose = numpy.where(density >= AIR_BELOW, dose, 0.0)
    layer = int(numpy.unravel_index(numpy.argmax(dose), dose.shape)[0])
    grey = numpy.clip(density[layer] / 2.0, 0, 1)[..., None] * numpy.array([255.0, 255.0, 255.0])
    largest = dose.max()
    fraction = dose[layer] / largest if largest > 0 else dose[layer]
    shown = (fraction > 0.1)[..., None]
    picture = numpy.where(shown, 0.4 * grey + 0.6 * colour_wash(fraction), grey)
    image = Image.fromarray(picture.astype(numpy.uint8), "RGB")
    image = image.resize((image.width * 4, image.height * 4), Image.NEAREST)
    image.save(out_path)
    print(f"dose-picture: layer {layer}, largest dose in tissue {largest:.4g} Gy, wrote {out_path}")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
