#!/usr/bin/python3
"""Reads an RT Dose with pydicom, as a planning system would, and prints what
the tests compare as JSON: the referenced UIDs, the dose kind, each voxel's
dose (pixel value times Dose Grid Scaling, columns fastest, then rows, then
frames) and each voxel's centre in the patient frame, computed from Image
Position and Orientation, Pixel Spacing and Grid Frame Offset Vector."""
import json
import sys

import numpy
import pydicom


def main(path):
    ds = pydicom.dcmread(path)
    pixels = ds.pixel_array.reshape(int(ds.get("NumberOfFrames", 1)), ds.Rows, ds.Columns)
    dose = pixels.astype(numpy.float64) * float(ds.DoseGridScaling)
    row = numpy.array([float(v) for v in ds.ImageOrientationPatient[:3]])
    column = numpy.array([float(v) for v in ds.ImageOrientationPatient[3:]])
    normal = numpy.cross(row, column)
    origin = numpy.array([float(v) for v in ds.ImagePositionPatient])
    row_spacing, column_spacing = (float(v) for v in ds.PixelSpacing)
    offsets = [float(v) for v in ds.GridFrameOffsetVector]
    centres = []
    for k in range(pixels.shape[0]):
        for j in range(pixels.shape[1]):
            for i in range(pixels.shape[2]):
                point = (origin + i * column_spacing * row + j * row_spacing * column
                         + offsets[k] * normal)
                centres.append(point.tolist())
    print(json.dumps({
        "sopClass": str(ds.SOPClassUID),
        "modality": str(ds.Modality),
        "study": str(ds.StudyInstanceUID),
        "frame": str(ds.FrameOfReferenceUID),
        "series": str(ds.SeriesInstanceUID),
        "doseType": str(ds.DoseType),
        "units": str(ds.DoseUnits),
        "summation": str(ds.DoseSummationType),
        "scaling": float(ds.DoseGridScaling),
        "dose": dose.reshape(-1).tolist(),
        "centres": centres,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
