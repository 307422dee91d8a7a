#!/usr/bin/python3
"""phantom-export read back by independent tools.

For CT series written here with pydicom (head first supine, feet first
supine, head first prone, non-square pixels, RLE-compressed pixel data, and
2 x 2 voxel compression), the project indexes and converts each series
(dicom-index, dicom-convert --merge) and phantom-export writes its density,
material and CT-number volumes as MetaImage, NIfTI and gzipped NIfTI. Then:

- geometry: nibabel's affine of each NIfTI export equals that of plastimatch's
  own conversion of the DICOM series (ITK's DICOM reader; origin, spacing and
  directions within 1e-3 mm), and, with compression, the grid of the
  compressed voxels computed here from the slices' attributes;
- MetaImage: plastimatch (ITK's MetaImage reader) converts each .mha to NIfTI,
  which must have the same affine and voxels as the NIfTI export;
- values: densities and material indices equal those of ALL.tvoxb (read with
  the struct module, as docs/file-formats.md shows), and CT numbers equal the
  pixels' own (pydicom's pixel_array, rescaled, block-averaged and truncated
  as the converter does) wherever the calibration is invertible.

Usage: export_readback_test.py BIN_DIR. Ends with "N passed, N failed".
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import nibabel
import numpy
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, RLELossless, generate_uid

BIN = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
ROWS, COLUMNS, SLICES = 12, 10, 5
TOLERANCE_MM = 1e-3
# CT numbers whose densities the shipped curve gives to one CT number only
# (above its flat air part, which ends at -1000).
INVERTIBLE_FROM = -999

CASES = [
    # name, row direction, column direction, pixel spacing (row\column), compression, rle
    ("head-first-supine", (1, 0, 0), (0, 1, 0), (0.8, 0.8), 1, False),
    ("feet-first-supine", (-1, 0, 0), (0, 1, 0), (0.8, 0.8), 1, False),
    ("head-first-prone", (-1, 0, 0), (0, -1, 0), (0.8, 0.8), 1, False),
    ("non-square", (1, 0, 0), (0, 1, 0), (0.6, 1.1), 1, False),
    ("rle-compressed", (1, 0, 0), (0, 1, 0), (0.8, 0.8), 1, True),
    ("compression-2", (-1, 0, 0), (0, 1, 0), (0.7, 0.9), 2, False),
    # Not symmetric: a direction matrix written transposed shows.
    ("turned-about-z", (0.866025, 0.5, 0), (-0.5, 0.866025, 0), (0.8, 0.6), 1, False),
]


def write_series(folder, row, column, spacing, rle):
    """Writes the slices; returns their CT numbers, layer 0 first (ascending
    along the normal), as [layer][row][column]."""
    rng = numpy.random.default_rng(7)
    study, frame, series = generate_uid(), generate_uid(), generate_uid()
    normal = numpy.cross(row, column)
    first = numpy.array([-41.3, 17.9, -120.25])
    thickness = 2.5
    layers = []
    # Written in an order of their own: the converter stacks by position.
    for k in [3, 0, 4, 1, 2]:
        position = first + k * thickness * normal
        hu = rng.integers(-1024, 2400, size=(ROWS, COLUMNS)).astype(numpy.int16)
        hu[0, :3] = -1000  # air of the flat part of the curve
        layers.append((k, hu))
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = pydicom.uid.CTImageStorage
        meta.MediaStorageSOPInstanceUID = generate_uid()
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID = meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
        ds.Modality = "CT"
        ds.PatientName, ds.PatientID = "Export^Test", "X1"
        ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.FrameOfReferenceUID = study, series, frame
        ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
        ds.SliceThickness = thickness
        ds.ImagePositionPatient = [round(float(v), 4) for v in position]
        ds.ImageOrientationPatient = [float(v) for v in (*row, *column)]
        ds.SliceLocation = round(float(position[2]), 4)
        ds.InstanceNumber = k + 1
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.Rows, ds.Columns = ROWS, COLUMNS
        ds.PixelSpacing = list(spacing)
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 1
        ds.RescaleIntercept, ds.RescaleSlope = -1024, 1
        ds.PixelData = (hu.astype(numpy.int32) + 1024).astype("<i2").tobytes()
        if rle:
            ds.compress(RLELossless)
        ds.save_as(os.path.join(folder, "ct%02d.dcm" % k), write_like_original=False)
    return [hu for _, hu in sorted(layers, key=lambda layer: layer[0])], first


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("%s: status %d\n%s%s" % (" ".join(command), result.returncode,
                                                      result.stdout, result.stderr))
    return result.stdout


def read_tvoxb(path):
    raw = open(path, "rb").read()
    (m,) = struct.unpack_from("<i", raw, 0)
    head = 4 + 40 * m
    nx, ny, nz = struct.unpack_from("<3i", raw, head)
    n = nx * ny * nz
    indices = numpy.frombuffer(raw, "<u4", n, head + 36).reshape(nz, ny, nx)
    densities = numpy.frombuffer(raw, "<f4", n, head + 36 + 4 * n).reshape(nz, ny, nx)
    return indices, densities


def block_average(hu, c):
    """The converter's voxel: the block's sum divided by c*c, truncated toward zero."""
    rows, columns = hu.shape[0] // c, hu.shape[1] // c
    blocks = hu[:rows * c, :columns * c].astype(numpy.int64)
    sums = blocks.reshape(rows, c, columns, c).sum(axis=(1, 3))
    return numpy.trunc(sums / (c * c)).astype(numpy.int64)


def nifti_volume(path):
    """Voxels as [z][y][x] and the affine (RAS) of a NIfTI file, which its
    qform must give as well as its sform."""
    image = nibabel.load(path)
    qform, qcode = image.get_qform(coded=True)
    sform, scode = image.get_sform(coded=True)
    if qcode is None or qcode == 0 or scode is None or scode == 0 or not numpy.allclose(
            qform, sform, atol=TOLERANCE_MM):
        raise AssertionError("%s: qform (code %s)\n%s\nagainst sform (code %s)\n%s" %
                             (path, qcode, qform, scode, sform))
    return numpy.asarray(image.dataobj).transpose(2, 1, 0), image.affine


def expected_affine(row, column, spacing, first, c):
    """The affine of the compressed grid in NIfTI's RAS axes."""
    row, column = numpy.array(row, float), numpy.array(column, float)
    row_spacing, column_spacing = spacing
    centre = first + (c - 1) / 2 * (column_spacing * row + row_spacing * column)
    affine = numpy.eye(4)
    affine[:3, 0] = row * column_spacing * c
    affine[:3, 1] = column * row_spacing * c
    affine[:3, 2] = numpy.cross(row, column) * 2.5
    affine[:3, 3] = centre
    return numpy.diag([-1, -1, 1, 1]) @ affine


class Checks:
    def __init__(self):
        self.passed, self.failed = 0, 0

    def check(self, name, condition, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED %s %s" % (name, detail))


def check_case(checks, work, case):
    name, row, column, spacing, c, rle = case
    folder = os.path.join(work, name)
    os.makedirs(folder)
    layers, first = write_series(folder, row, column, spacing, rle)
    run(os.path.join(BIN, "dicom-index"), folder, "--compression", str(c))
    run(os.path.join(BIN, "dicom-convert"), "--merge", folder)
    indices, densities = read_tvoxb(os.path.join(folder, "ALL.tvoxb"))
    affine = expected_affine(row, column, spacing, first, c)

    if c == 1 and not rle:
        # The CT as ITK's DICOM reader places it (plastimatch reads no RLE:
        # that series is held to the grid computed here, which this check
        # holds to plastimatch's for the others).
        ct_nii = os.path.join(work, name + "-plastimatch.nii")
        run("plastimatch", "convert", "--input", folder, "--output-img", ct_nii)
        _, peer_affine = nifti_volume(ct_nii)
        checks.check(name + " plastimatch's CT affine is the slices'",
                     numpy.allclose(peer_affine, affine, atol=TOLERANCE_MM),
                     "\n%s\n%s" % (peer_affine, affine))
        affine = peer_affine

    ct_numbers = numpy.stack([block_average(hu, c) for hu in layers])
    for quantity, reference in [("density", densities), ("material", indices),
                                ("ct", ct_numbers)]:
        exports = {}
        # The text phantom's densities have 6 digits; the binary one's are
        # the floats the converter computed.
        for ending, phantom in [("nii", "ALL.tvox"), ("nii.gz", "ALL.tvoxb"), ("mha", "ALL.tvoxb")]:
            out = os.path.join(work, "%s-%s.%s" % (name, quantity, ending))
            run(os.path.join(BIN, "phantom-export"), os.path.join(folder, phantom), "--quantity",
                quantity, "-o", out)
            if ending == "mha":
                converted = out + ".nii"
                run("plastimatch", "convert", "--input", out, "--output-img", converted)
                out = converted
            exports[ending] = nifti_volume(out)
        for ending, (values, export_affine) in exports.items():
            label = "%s %s %s" % (name, quantity, ending)
            checks.check(label + " affine", numpy.allclose(export_affine, affine,
                                                           atol=TOLERANCE_MM),
                         "\n%s\n%s" % (export_affine, affine))
            checks.check(label + " grid", values.shape == reference.shape,
                         "%s against %s" % (values.shape, reference.shape))
            if values.shape != reference.shape:
                continue
            if quantity == "ct":
                invertible = reference >= INVERTIBLE_FROM
                checks.check(label + " values", numpy.array_equal(values[invertible],
                                                                   reference[invertible]))
                checks.check(label + " fill", bool((values[~invertible] == -1024).all()))
            elif quantity == "density" and ending == "nii":
                checks.check(label + " values", numpy.allclose(values, reference, rtol=5e-6,
                                                               atol=0))
            else:
                checks.check(label + " values", numpy.array_equal(values, reference))


def main():
    for tool in ["plastimatch"]:
        if shutil.which(tool) is None:
            print("SKIPPED: %s missing (scripts/setup.sh installs it)" % tool)
            print("0 passed, 0 failed")
            return 0
    checks = Checks()
    work = tempfile.mkdtemp(prefix="export-readback")
    try:
        for case in CASES:
            try:
                check_case(checks, work, case)
            except AssertionError as failure:
                checks.check(case[0], False, str(failure))
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
